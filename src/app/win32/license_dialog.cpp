#include "app/win32/license_dialog.h"

#include <richedit.h>
#include <stdlib.h>

#include "app/sfx_settings.h"
#include "app/win32/dialog_passes.h"
#include "ui/win32/dialog_hook.h"
#include "ui/win32/html_view.h"

namespace {

constexpr int kBitmapId = 102;
constexpr int kTextId = 101;
constexpr int kLicenseLimit = 65536;

INT_PTR CALLBACK LicenseDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  DialogHook(dialog, message, wParam, "LICENSEDLG");
  if (message == WM_INITDIALOG) {
    if (sfxSettings.dialogBitmap != nullptr) {
      SendDlgItemMessageA(dialog, kBitmapId, STM_SETIMAGE, IMAGE_BITMAP,
                          reinterpret_cast<LPARAM>(sfxSettings.dialogBitmap));
    }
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
    licenseDialogView->Attach(nullptr, GetDlgItem(dialog, kTextId), sfxSettings.licenseText);
    free(sfxSettings.licenseText);
    sfxSettings.licenseText = nullptr;
    return TRUE;
  }
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(dialog, LOWORD(wParam) == IDOK ? 1 : 0);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

INT_PTR RunLicenseDialog() {
  return DialogBoxParamA(GetModuleHandleA(nullptr), "LICENSEDLG", nullptr, LicenseDialogProc, 0);
}
