#include "app/win32/windowless_run.h"

#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include "app/install_steps.h"
#include "app/run_steps.h"
#include "app/sfx_settings.h"
#include "platform/charset.h"
#include "platform/clock.h"
#include "platform/disk_file.h"
#include "platform/error_reporter.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/times.h"

namespace {

// Creates the destination with the folders above it, enters it and makes sure a file can be created there.
bool EnterDestination(const char* destination) {
  char path[kPathSize];
  CopyBounded(path, destination, sizeof path);
  CreateFolderChain(path, nullptr, false);
  if (!SetCurrentDirectoryA(path)) return false;
  char probeName[64];
  snprintf(probeName, sizeof probeName, "__tmp_quz_sfx_access_check_%u", static_cast<unsigned>(TickCount()));
  DiskFile probe;  // removed again when it goes away while still open
  return probe.Create(probeName, nullptr);
}

bool DeclineUnseenLicense(const char*, const char*) { return false; }

// The start passes; false when the run ends there: not silent (nobody can confirm it), a licence nobody can
// accept, TempMode not confirmed.
bool RunScriptStart(char* destination, size_t size) {
  ScriptDialog* fields = static_cast<ScriptDialog*>(calloc(1, sizeof(ScriptDialog)));
  if (fields == nullptr) return false;
  RunStartPasses(*fields);
  const bool goOn = frontEnd.silentMode != 0 && RunLicenseAndTempFolder(*fields, DeclineUnseenLicense);
  free(sfxSettings.scriptText);
  sfxSettings.scriptText = nullptr;
  if (fields->destinationSet) CopyBounded(destination, fields->destination, size);
  free(fields);
  return goOn;
}

}  // namespace

void RunWithoutDialog() {
  ReadArchiveComment();
  char destination[kPathSize];
  if (sfxSettings.initialDestination[0] != 0) {
    CopyBounded(destination, sfxSettings.initialDestination, sizeof destination);
  } else if (GetCurrentDirectoryA(sizeof destination, destination) == 0) {
    CopyBounded(destination, ".", sizeof destination);
  }
  if (!RunScriptStart(destination, sizeof destination)) {
    if (runState.stopRequest == 0) runState.stopRequest = 1;
    return;
  }
  if (!EnterDestination(destination)) {
    errorReporter.MergeCode(ExitCode::Warning);
    ++runState.errorCount;
    return;
  }
  frontEnd.extracting = true;
  RunActionsBeforeExtraction(destination);
  ExtractModuleArchive();
  RunActionsAfterExtraction();
  frontEnd.extracting = false;
}
