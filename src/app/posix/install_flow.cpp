#include "app/posix/install_flow.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/archive_totals.h"
#include "app/install_steps.h"
#include "app/posix/archive_check.h"
#include "app/posix/module_steps.h"
#include "app/posix/script_terminal.h"
#include "app/run_steps.h"
#include "app/sfx_settings.h"
#include "platform/charset.h"
#include "platform/clock.h"
#include "platform/disk_file.h"
#include "platform/error_reporter.h"
#include "platform/free_space.h"
#include "ui/console/console_output.h"
#include "ui/console/console_settings.h"
#include "ui/console/result_line.h"

namespace {

// Makes every missing folder of the path; the system's reason for the first one that could not be made.
int MakeFolders(const char* destination) {
  char path[kPathSize];
  CopyBounded(path, destination, sizeof path);
  int failure = 0;
  for (char* p = path + 1;; ++p) {
    if (*p != '/' && *p != 0) continue;
    const char kept = *p;
    *p = 0;
    if (mkdir(path, 0777) != 0 && errno != EEXIST && failure == 0) failure = errno;
    *p = kept;
    if (kept == 0) return failure;
  }
}

// Creates the destination with the folders above it, enters it and makes sure a file can be created there;
// otherwise the system's reason.
bool EnterDestination(const char* destination, const char** reason) {
  const int failure = MakeFolders(destination);
  if (chdir(destination) != 0) {
    *reason = strerror(failure != 0 && errno == ENOENT ? failure : errno);
    return false;
  }
  char probeName[64];
  snprintf(probeName, sizeof probeName, "__tmp_quz_sfx_access_check_%u", static_cast<unsigned>(TickCount()));
  // The probe is removed again when its object goes away while still open.
  DiskFile probe;
  probe.reportErrors = false;
  errno = 0;
  if (probe.Create(probeName, nullptr)) return true;
  *reason = strerror(errno != 0 ? errno : EACCES);
  return false;
}

bool HasRoomFor(const char* destination, int64_t needed) {
  int64_t available = 0;
  if (!FreeSpaceAt(destination, &available) || available >= needed) return true;
  char text[1400];
  snprintf(text, sizeof text, "Not enough free space for \"%s\": the installation needs %lld bytes, %lld bytes are "
           "free", destination, static_cast<long long>(needed), static_cast<long long>(available));
  ConsoleShowMessage(text);
  errorReporter.MergeCode(ExitCode::WriteFailed);
  return false;
}

// True once the run stands in a destination with room for the files; else the reason was shown.
bool UseDestination(const char* destination, int64_t needed) {
  if (!HasRoomFor(destination, needed)) return false;
  const char* reason = "";
  if (EnterDestination(destination, &reason)) return true;
  char text[1400];
  snprintf(text, sizeof text, "Cannot use the destination folder \"%s\": %s", destination, reason);
  ConsoleShowMessage(text);
  errorReporter.MergeCode(ExitCode::CreateFailed);
  return false;
}

// On a terminal another folder may be typed after a failure; a silent run ends with the failure's code.
bool SettleDestination(char* destination, size_t size, int64_t needed) {
  while (!UseDestination(destination, needed)) {
    ++runState.errorCount;
    if (frontEnd.silentMode != 0) return false;
    if (!ConfirmInstallOnTerminal(destination, size)) {
      // The user gave up: nothing was installed, by the user's choice.
      if (runState.stopRequest == 0) runState.stopRequest = 1;
      errorReporter.Reset();
      return false;
    }
    runState.errorCount = 0;
    errorReporter.Reset();
  }
  return true;
}

// The destination as the next run of an installer with SavePath finds it: a relative name is taken from the folder
// this run was started in, which the next run need not share.
void RememberedForm(const char* destination, char* remembered, size_t size) {
  if (destination[0] == '/' || consoleSettings.startFolder[0] == 0) {
    CopyBounded(remembered, destination, size);
    return;
  }
  const char* relative = destination;
  while (relative[0] == '.' && relative[1] == '/') relative += 2;
  // A name too long to be made whole stays as it was given rather than be remembered cut.
  if (snprintf(remembered, size, "%s/%s", consoleSettings.startFolder, relative) >= static_cast<int>(size)) {
    CopyBounded(remembered, destination, size);
  }
}

}  // namespace

void RunInstallation(char* destination, size_t size) {
  ArchiveTotals totals;
  if (!ReadTotalsQuietly(totals)) {
    ConsoleShowMessage("This installer is damaged or incomplete: nothing was installed");
    errorReporter.MergeCode(ExitCode::Warning);
    return;
  }
  // An archive cut before its first entry also shows none: only a whole one is let through unchecked.
  const bool empty = totals.files == 0 && totals.folders == 0 && !totals.encryptedHeaders && totals.ended;
  if (!sfxSettings.noCheck && !empty && !CheckBeforeInstalling()) return;
  if (!SettleDestination(destination, size, totals.unpackedBytes)) return;
  char remembered[kPathSize];
  RememberedForm(destination, remembered, sizeof remembered);
  RunActionsBeforeExtraction(remembered);
  frontEnd.extracting = true;
  uint32_t files = 0;
  int64_t bytes = 0;
  ExtractModuleArchive(&files, &bytes);
  frontEnd.extracting = false;
  // The programs that come next write on the same terminal: the progress line goes first.
  ConsoleEraseProgress();
  RunActionsAfterExtraction();
  if (runState.stopRequest != 0) return;
  if (!consoleSettings.quiet) {
    ConsolePrintResult("Extracted", files, bytes, destination);
  }
  if (runState.errorCount > 0) ConsoleShowMessage(InstallerResultText(errorReporter.exitCode));
}
