// The password request: a password given on the command line or typed once answers every later request.
#include <windows.h>

#include "platform/charset.h"
#include "platform/run_state.h"
#include "platform/secure_wipe.h"
#include "platform/ui_calls.h"
#include "ui/front_end_state.h"
#include "ui/win32/dialog_hook.h"

namespace {

INT_PTR CALLBACK PasswordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogHook(dialog, message, wParam, "GETPASSWORD1");
  if (message == WM_INITDIALOG) {
    SetDlgItemTextA(dialog, 102, reinterpret_cast<const char*>(lParam));
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  if (LOWORD(wParam) == IDOK) {
    GetDlgItemTextA(dialog, 101, frontEnd.typedPassword, sizeof frontEnd.typedPassword);
    // The control's copy goes too, so the typed text lives only in the one holder that is wiped at exit.
    SetDlgItemTextA(dialog, 101, "");
    EndDialog(dialog, 1);
    return TRUE;
  }
  if (LOWORD(wParam) == IDCANCEL) {
    EndDialog(dialog, 0);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

bool AskPassword(int occasion, const char* name, char* password, int size) {
  if (size <= 0) return false;
  if (frontEnd.password[0] != 0) {
    CopyBounded(password, frontEnd.password, static_cast<size_t>(size));
    return password[0] != 0;
  }
  HWND owner = static_cast<HWND>(frontEnd.startDialog);
  // Encrypted headers are met while the comment is read, before the start dialog is on screen.
  if (occasion == 2 && owner != nullptr && !IsWindowVisible(owner)) owner = nullptr;
  if (frontEnd.typedPassword[0] == 0) {
    const INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), "GETPASSWORD1", owner, PasswordDialogProc,
                                           reinterpret_cast<LPARAM>(name != nullptr ? name : ""));
    if (result != 1) {
      password[0] = 0;
      // A dialog that cannot be shown gives no password and leaves the run alone; Cancel stops it.
      if (result == 0) runState.stopRequest = 1;
      return false;
    }
  }
  CopyBounded(password, frontEnd.typedPassword, static_cast<size_t>(size));
  if (frontEnd.typedPassword[0] != 0) {
    CopyBounded(frontEnd.password, frontEnd.typedPassword, sizeof frontEnd.password);
  }
  return password[0] != 0;
}
