#include "app/sfx_settings.h"
#include "platform/temp_install_folder.h"
#include "ui/console/console_output.h"
#include "ui/messages.h"
#include "ui/progress_percent.h"
#include "ui/ui_calls.h"

bool FileProgress(const char* name, bool skipping) {
  LogLine(LoadText(skipping ? MsgSkipping : MsgExtracting), name);
  PumpOneMessage();
  return sfxSettings.stopRequest == 0;
}

void ShowProgress(long long total, long long done) { ConsoleDrawProgress(ProgressPercent(done, total)); }

// A terminal has no window messages; a cancel arrives through the interrupt handler instead.
void PumpOneMessage() {}

void WindDown() {
  sfxSettings.closeOnOk = true;
  sfxSettings.extracting = false;
  sfxSettings.woundDown = true;
  ConsoleEraseProgress();
  if (sfxSettings.tempMode) RemoveTempFolder(sfxSettings.tempModeDeclined);
}
