// The request for the next volume of a set, with a file picker to find it.
#include <windows.h>

#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/ui_calls.h"
#include "ui/front_end_state.h"
#include "ui/win32/dialog_hook.h"
#include "ui/win32/pickers.h"

namespace {

// The caller's buffer is kept in DWLP_USER, and OK writes the edited text back into it. The picker
// works on that same buffer, so a name chosen there stays in it even if this dialog is then
// cancelled.
INT_PTR CALLBACK NextVolumeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogHook(dialog, message, wParam, "ASKNEXTVOL");
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    SetDlgItemTextA(dialog, 101, reinterpret_cast<const char*>(lParam));
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  char* name = reinterpret_cast<char*>(GetWindowLongPtrA(dialog, DWLP_USER));
  switch (LOWORD(wParam)) {
    case IDOK:
      GetDlgItemTextA(dialog, 101, name, kPathSize);
      EndDialog(dialog, 1);
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, 0);
      return TRUE;
    case 102: {
      // The filter is the bare file name: for D:\set\a.bin the first filter lists just files
      // called a.bin.
      char filterName[kPathSize];
      lstrcpynA(filterName, NamePartOf(name), sizeof filterName);
      if (ChooseFile(dialog, LoadText(MsgNextVolume), name, false, filterName)) SetDlgItemTextA(dialog, 101, name);
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace

// name must hold kPathSize bytes, as OK may fill that many. Gives 1 for OK, 0 for Cancel and -1
// when the dialog could not be created.
int AskNextVolume(char* name) {
  const INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), "ASKNEXTVOL",
                                         static_cast<HWND>(frontEnd.startDialog), NextVolumeDialogProc,
                                         reinterpret_cast<LPARAM>(name));
  if (result == -1) return -1;
  return result == 1 ? 1 : 0;
}
