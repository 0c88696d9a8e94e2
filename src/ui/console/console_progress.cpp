#include "platform/messages.h"
#include "platform/run_state.h"
#include "platform/temp_install_folder.h"
#include "platform/ui_calls.h"
#include "ui/console/console_output.h"
#include "ui/console/console_settings.h"
#include "ui/front_end_state.h"
#include "ui/progress_percent.h"

bool FileProgress(const char* name, bool skipping, const char16_t*) {
  if (!skipping) {
    if (consoleSettings.testing) {
      LogLine("Testing %s", name);
    } else {
      LogLine(LoadText(MsgExtracting), name);
    }
  } else if (!consoleSettings.archiver) {
    // Entries passed over in a solid archive mean nothing to a user who picked members by name.
    LogLine(LoadText(MsgSkipping), name);
  }
  PumpOneMessage();
  return runState.stopRequest == 0;
}

void ShowProgress(long long total, long long done) {
  // The archive may follow a program (a self-extractor) or other data: the count starts where the first
  // report of each volume finds the data, so that the line runs from 0 to 100 over what is actually read.
  static long long volumeTotal = -1;
  static long long start = 0;
  if (total != volumeTotal) {
    volumeTotal = total;
    start = done;
  }
  ConsoleDrawProgress(ProgressPercent(done - start, total - start));
}

// A terminal has no window messages; a cancel arrives through the signal handler instead.
void PumpOneMessage() {}

void WindDown() {
  frontEnd.closeOnOk = true;
  frontEnd.extracting = false;
  frontEnd.woundDown = true;
  // A fatal end in a step whose errors were held back: they are the reason, and are shown.
  ConsoleReleaseErrors(true);
  ConsoleEraseProgress();
  if (frontEnd.tempMode) RemoveTempFolder(frontEnd.tempModeDeclined || frontEnd.keepTempFolder);
  if (runState.stopRequest != 0) ConsoleReportCancel();
}
