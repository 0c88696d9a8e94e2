// What the engine shows in the start dialog while it works: the current entry in the log, the progress bar,
// and the fatal end, which leaves the dialog open with its log until the user closes it.
#include <windows.h>
#include <commctrl.h>

#include <string.h>

#include "platform/charset.h"
#include "platform/messages.h"
#include "platform/run_state.h"
#include "platform/temp_install_folder.h"
#include "platform/ui_calls.h"
#include "ui/front_end_state.h"
#include "ui/progress_percent.h"
#include "ui/win32/message_log.h"

namespace {

constexpr int kProgressBarId = 104;


// The message's "%s" replaced by the wide name; false when it has no "%s" or the line does not fit.
bool WideProgressLine(const char* format, const char16_t* wideName, wchar_t* line, size_t units) {
  const char* slot = strstr(format, "%s");
  if (slot == nullptr) return false;
  char prefix[512];
  const size_t prefixLength = static_cast<size_t>(slot - format);
  if (prefixLength >= sizeof prefix) return false;
  memcpy(prefix, format, prefixLength);
  prefix[prefixLength] = 0;
  WideChar head[512];
  WideChar tail[512];
  if (!AnsiToWide(prefix, head, 512) || !AnsiToWide(slot + 2, tail, 512)) return false;
  const size_t needed = WideLength(head) + WideLength(wideName) + WideLength(tail) + 1;
  if (needed > units) return false;
  WideChar* out = reinterpret_cast<WideChar*>(line);
  WideCopy(out, head);
  WideAppend(out, wideName);
  WideAppend(out, tail);
  return true;
}

}  // namespace

bool FileProgress(const char* name, bool skipping, const char16_t* wideName) {
  const char* format = LoadText(skipping ? MsgSkipping : MsgExtracting);
  wchar_t line[2048];
  if (wideName != nullptr && WideProgressLine(format, wideName, line, 2048)) {
    LogWideLine(line);
  } else {
    LogLine(format, name);
  }
  PumpOneMessage();
  return runState.stopRequest == 0;
}

void ShowProgress(long long total, long long done) {
  HWND dialog = static_cast<HWND>(frontEnd.startDialog);
  if (dialog != nullptr) SendDlgItemMessageA(dialog, kProgressBarId, PBM_SETPOS, ProgressPercent(done, total), 0);
  PumpOneMessage();
}

void WindDown() {
  HWND dialog = static_cast<HWND>(frontEnd.startDialog);
  frontEnd.closeOnOk = true;
  if (dialog != nullptr) SetDlgItemTextA(dialog, IDOK, LoadText(MsgClose));
  frontEnd.extracting = false;
  frontEnd.woundDown = true;
  if (dialog != nullptr) {
    ShowWindow(dialog, SW_SHOWNORMAL);
    EnableWindow(GetDlgItem(dialog, IDOK), TRUE);
    if (!frontEnd.hasComment && !frontEnd.logShown) SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    // Sleeps between messages instead of spinning: the user may take a while to read the log.
    while (runState.stopRequest != 2 && IsWindow(dialog)) {
      PumpOneMessage();
      if (runState.stopRequest != 2) MsgWaitForMultipleObjects(0, nullptr, FALSE, 200, QS_ALLINPUT);
    }
  }
  if (frontEnd.tempMode) RemoveTempFolder(frontEnd.tempModeDeclined);
}
