#include "app/install_steps.h"

#include <stdlib.h>

#include "app/saved_destination.h"
#include "app/sfx_settings.h"
#include "platform/temp_install_folder.h"

int RunStartPasses(ScriptDialog& dialog) {
  if (sfxSettings.commentLength <= 0) return frontEnd.silentMode;
  RunScriptPass(PassFlags, sfxSettings.comment, &dialog);
  const int modeAfterFlags = frontEnd.silentMode;
  RunScriptPass(PassDialog, sfxSettings.comment, &dialog);
  return modeAfterFlags;
}

bool RunLicenseAndTempFolder(ScriptDialog& dialog, bool (*accept)(const char* title, const char* text)) {
  if (sfxSettings.commentLength <= 0) return true;
  if (frontEnd.silentMode != 1) {
    RunScriptPass(PassLicense, sfxSettings.comment, &dialog);
    if (sfxSettings.licenseText != nullptr) {
      const bool accepted = accept(dialog.licenseTitleSet ? dialog.licenseTitle : "", sfxSettings.licenseText);
      free(sfxSettings.licenseText);
      sfxSettings.licenseText = nullptr;
      if (!accepted) {
        runState.stopRequest = 1;
        return false;
      }
    }
  }
  RunScriptPass(PassTempFolder, sfxSettings.comment, &dialog);
  return !dialog.endDialog;
}

void RunActionsBeforeExtraction(const char* destination) {
  SaveDestination(destination);
  // --noexec: extraction only; deleting and linking are actions of the script as much as its programs are.
  if (sfxSettings.commentLength <= 0 || sfxSettings.noExecute) return;
  RunScriptPass(PassPresetup, sfxSettings.comment, nullptr);
  RunScriptPass(PassDelete, sfxSettings.comment, nullptr);
}

void RunActionsAfterExtraction() {
  if (sfxSettings.commentLength <= 0 || sfxSettings.noExecute) return;
  // A shortcut that could not be made is reported, but it does not stop the Setup of an extraction that went well.
  const bool extracted = runState.stopRequest == 0 && runState.errorCount == 0;
  RunScriptPass(PassShortcut, sfxSettings.comment, nullptr);
  if (extracted && runState.stopRequest == 0) {
    RunScriptPass(PassSetup, sfxSettings.comment, nullptr);
  }
}

void RemoveTempModeFolder() {
  if (frontEnd.tempMode) RemoveTempFolder(frontEnd.tempModeDeclined || frontEnd.keepTempFolder);
}
