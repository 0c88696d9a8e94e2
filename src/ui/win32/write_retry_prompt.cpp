// A failed write: the user frees some space and tries again, or gives up.
#include <windows.h>

#include "platform/messages.h"
#include "platform/ui_calls.h"
#include "ui/front_end_state.h"

bool AskRetryWrite(const char* text) {
  DWORD lastError = GetLastError();
  int choice = MessageBoxA(static_cast<HWND>(frontEnd.startDialog), text, LoadText(MsgError),
                           MB_RETRYCANCEL | MB_ICONWARNING);
  SetLastError(lastError);
  return choice == IDRETRY;
}
