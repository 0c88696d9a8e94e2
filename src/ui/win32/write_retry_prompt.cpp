// A failed write: the user frees some space and tries again, or gives up.
#include <windows.h>

#include "app/sfx_settings.h"
#include "ui/messages.h"
#include "ui/ui_calls.h"

bool AskRetryWrite(const char* text) {
  DWORD lastError = GetLastError();
  int choice = MessageBoxA(static_cast<HWND>(sfxSettings.startDialog), text, LoadText(MsgError),
                           MB_RETRYCANCEL | MB_ICONWARNING);
  SetLastError(lastError);
  return choice == IDRETRY;
}
