#include "app/win32/script_windows.h"

#include <windows.h>
#include <stdlib.h>
#include <string.h>

#include "app/install_steps.h"
#include "app/sfx_settings.h"
#include "platform/charset.h"
#include "ui/html/html_text.h"

namespace {

constexpr char kDefaultTitle[] = "Tabrel self-extracting archive";

char windowTitle[kScriptLineSize] = "Tabrel self-extracting archive";
char* plainText;

bool AskYesNo(const char* question, const char* title) {
  return MessageBoxA(static_cast<HWND>(sfxSettings.startDialog), question, title,
                     MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool LicenseAccepted() {
  ScriptDialog* dialog = static_cast<ScriptDialog*>(calloc(1, sizeof(ScriptDialog)));
  if (dialog == nullptr) return false;
  RunScriptPass(PassLicense, sfxSettings.comment, dialog);
  bool accepted = true;
  if (sfxSettings.licenseText != nullptr) {
    char* text = HtmlToText(sfxSettings.licenseText);
    free(sfxSettings.licenseText);
    sfxSettings.licenseText = nullptr;
    accepted = MessageBoxA(nullptr, text != nullptr ? text : "",
                           dialog->licenseTitleSet ? dialog->licenseTitle : windowTitle,
                           MB_YESNO | MB_ICONINFORMATION | MB_DEFBUTTON2) == IDYES;
    free(text);
  }
  free(dialog);
  return accepted;
}

}  // namespace

const char* ScriptWindowTitle() { return windowTitle; }

const char* ScriptPlainText() { return plainText != nullptr ? plainText : ""; }

bool StartScriptInWindows(char* destination, size_t size) {
  ScriptDialog* dialog = static_cast<ScriptDialog*>(calloc(1, sizeof(ScriptDialog)));
  if (dialog == nullptr) return false;
  dialog->askYesNo = AskYesNo;
  RunStartPasses(*dialog);
  if (dialog->titleSet) CopyBounded(windowTitle, dialog->title, sizeof windowTitle);
  if (windowTitle[0] == 0) CopyBounded(windowTitle, kDefaultTitle, sizeof windowTitle);
  if (sfxSettings.scriptText != nullptr) {
    if (sfxSettings.silentMode == 0) plainText = HtmlToText(sfxSettings.scriptText);
    free(sfxSettings.scriptText);
    sfxSettings.scriptText = nullptr;
  }
  bool go = true;
  if (sfxSettings.commentLength > 0) {
    if (sfxSettings.silentMode != 1 && !LicenseAccepted()) {
      sfxSettings.stopRequest = 1;
      go = false;
    } else {
      RunScriptPass(PassTempFolder, sfxSettings.comment, dialog);
      go = !dialog->endDialog;
    }
  }
  if (dialog->destinationSet) CopyBounded(destination, dialog->destination, size);
  free(dialog);
  return go;
}
