#include "app/win32/license_dialog.h"

#include <richedit.h>
#include <stdlib.h>

#include "app/sfx_settings.h"
#include "app/win32/dialog_passes.h"
#include "ui/win32/dialog_hook.h"
#include "ui/win32/html_view.h"
#include "ui/win32/side_bitmap.h"

namespace {

constexpr int kBitmapId = 102;
constexpr int kTextId = 101;
constexpr int kLicenseLimit = 65536;

INT_PTR CALLBACK LicenseDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  DialogHook(dialog, message, wParam, "LICENSEDLG");
  if (message == WM_INITDIALOG) {
    ShowSideBitmap(dialog, kBitmapId, static_cast<HBITMAP>(sfxSettings.dialogBitmap));
    if (sfxSettings.dialogIcon != nullptr) {
      SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(sfxSettings.dialogIcon));
    }
    SendDlgItemMessageA(dialog, kTextId, EM_EXLIMITTEXT, 0, kLicenseLimit);
    SendDlgItemMessageA(dialog, kTextId, EM_SETBKGNDCOLOR, 0, GetSysColor(COLOR_BTNFACE));
    RunLicensePass(dialog);
    if (sfxSettings.licenseText == nullptr) {
      EndDialog(dialog, 1);
      return TRUE;
    }
    HWND text = GetDlgItem(dialog, kTextId);
    licenseDialogView->Attach(nullptr, text, sfxSettings.licenseText, sfxSettings.scriptIsUtf8);
    free(sfxSettings.licenseText);
    sfxSettings.licenseText = nullptr;
    if (licenseDialogView->Loaded()) return TRUE;
    // The plain view gets the focus for scrolling by keyboard, with the caret at the start: the dialog manager
    // would select the whole licence when it gave the focus itself.
    SetFocus(text);
    SendMessageA(text, EM_SETSEL, 0, 0);
    return FALSE;
  }
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(dialog, LOWORD(wParam) == IDOK ? 1 : 0);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

INT_PTR RunLicenseDialog() {
  // A Unicode dialog, so that a UTF-8 script's title and text show whole.
  return DialogBoxParamW(GetModuleHandleW(nullptr), L"LICENSEDLG", nullptr, LicenseDialogProc, 0);
}
