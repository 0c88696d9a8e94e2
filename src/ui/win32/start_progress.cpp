// What the engine shows in the start dialog while it works: the current entry in the log, the progress bar,
// and the fatal end, which leaves the dialog open with its log until the user closes it.
#include <windows.h>
#include <commctrl.h>

#include "app/sfx_settings.h"
#include "platform/temp_install_folder.h"
#include "ui/messages.h"
#include "ui/progress_percent.h"
#include "ui/ui_calls.h"

namespace {

constexpr int kProgressBarId = 104;

}  // namespace

bool FileProgress(const char* name, bool skipping) {
  LogLine(LoadText(skipping ? MsgSkipping : MsgExtracting), name);
  PumpOneMessage();
  return sfxSettings.stopRequest == 0;
}

void ShowProgress(long long total, long long done) {
  HWND dialog = static_cast<HWND>(sfxSettings.startDialog);
  if (dialog != nullptr) SendDlgItemMessageA(dialog, kProgressBarId, PBM_SETPOS, ProgressPercent(done, total), 0);
  PumpOneMessage();
}

void WindDown() {
  HWND dialog = static_cast<HWND>(sfxSettings.startDialog);
  sfxSettings.closeOnOk = true;
  if (dialog != nullptr) SetDlgItemTextA(dialog, IDOK, LoadText(MsgClose));
  sfxSettings.extracting = false;
  sfxSettings.woundDown = true;
  if (dialog != nullptr) {
    ShowWindow(dialog, SW_SHOWNORMAL);
    EnableWindow(GetDlgItem(dialog, IDOK), TRUE);
    if (sfxSettings.commentLength == 0 && !sfxSettings.logShown) SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    // Sleeps between messages instead of spinning: the user may take a while to read the log.
    while (sfxSettings.stopRequest != 2 && IsWindow(dialog)) {
      PumpOneMessage();
      if (sfxSettings.stopRequest != 2) MsgWaitForMultipleObjects(0, nullptr, FALSE, 200, QS_ALLINPUT);
    }
  }
  if (sfxSettings.tempMode) RemoveTempFolder(sfxSettings.tempModeDeclined);
}
