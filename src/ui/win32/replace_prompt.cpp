// The question what to do with a file that exists already, and its rename dialog.
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>

#include "platform/charset.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/run_state.h"
#include "platform/times.h"
#include "platform/ui_calls.h"
#include "ui/front_end_state.h"
#include "ui/win32/dialog_hook.h"
#include "ui/win32/format_number.h"

namespace {

// These are the dialog's results. They start at 1 because DialogBoxParamA itself returns 0 or -1
// on failure, which then falls to the default case in AskReplace.
enum ReplaceChoice { kYes = 1, kNo = 2, kYesToAll = 3, kRename = 4, kCancel = 5, kNoToAll = 6 };

// Lives on AskReplace's stack while the modal dialog runs; name is borrowed, not copied.
struct ReplaceRequest {
  const char* name;
  long long size;
  unsigned dosTime;
};

// Both buffers start empty, so a part that cannot be formatted is simply missing from the line.
void ShowTime(HWND dialog, int control, const SYSTEMTIME& time) {
  char date[128] = "";
  char clock[128] = "";
  GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, date, sizeof date);
  GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &time, nullptr, clock, sizeof clock);
  char text[512];
  snprintf(text, sizeof text, "%s %s %s", LoadText(MsgModifiedOn), date, clock);
  SetDlgItemTextA(dialog, control, text);
}

void ShowSize(HWND dialog, int control, long long size) {
  char number[32];
  FormatNumber(size, number, sizeof number);
  char text[128];
  snprintf(text, sizeof text, "%s %s", number, LoadText(MsgBytes));
  SetDlgItemTextA(dialog, control, text);
}

// Fills the existing file's side first, then the archived one's. If the existing file cannot be
// found, it returns early and the controls after the icon keep the template's content.
void FillReplaceDialog(HWND dialog, const ReplaceRequest& request) {
  char name[kPathSize];
  CopyBounded(name, request.name, sizeof name);
  // Works on the copy, so the caller's name keeps its own slashes.
  ForwardToBackSlashes(name);
  SetDlgItemTextA(dialog, 101, name);

  SHFILEINFOA shellInfo = {};
  SHGetFileInfoA(name, 0, &shellInfo, sizeof shellInfo, SHGFI_ICON | SHGFI_LARGEICON);
  SendDlgItemMessageA(dialog, 102, STM_SETICON, reinterpret_cast<WPARAM>(shellInfo.hIcon), 0);

  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(name, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  FindClose(search);
  FILETIME local;
  SYSTEMTIME time;
  // The file system keeps times in UTC, so the existing file's time is converted to local time
  // before it is shown.
  FileTimeToLocalFileTime(&found.ftLastWriteTime, &local);
  FileTimeToSystemTime(&local, &time);
  ShowTime(dialog, 106, time);
  const bool existingIsFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!existingIsFolder) {
    // The cast comes before the shift because the high half is a 32-bit value: high 1 and low 5
    // give 4294967301.
    ShowSize(dialog, 104, (static_cast<long long>(found.nFileSizeHigh) << 32) | found.nFileSizeLow);
  }
  // Controls 102 and 103 share one icon handle, so it must be destroyed only once.
  SendDlgItemMessageA(dialog, 103, STM_SETICON, reinterpret_cast<WPARAM>(shellInfo.hIcon), 0);

  // The archive's time is shown as stored, without a zone conversion.
  FILETIME stored;
  // The high word is the DOS date and the low word the time, so a low word of 0x6000 means 12:00.
  // A value that does not convert leaves control 107 unchanged.
  if (DosDateTimeToFileTime(HIWORD(request.dosTime), LOWORD(request.dosTime), &stored) &&
      FileTimeToSystemTime(&stored, &time)) {
    ShowTime(dialog, 107, time);
  }
  // An existing folder met by an entry of size 0 shows no size on either side; any other pairing
  // shows the archived size, even when it is 0.
  if (!existingIsFolder || request.size != 0) ShowSize(dialog, 105, request.size);
}

INT_PTR CALLBACK ReplaceDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogHook(dialog, message, wParam, "REPLACEFILEDLG");
  if (message == WM_INITDIALOG) {
    FillReplaceDialog(dialog, *reinterpret_cast<const ReplaceRequest*>(lParam));
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  int choice = 0;
  switch (LOWORD(wParam)) {
    case 108: choice = kYes; break;
    case 109: choice = kNo; break;
    case 111: choice = kYesToAll; break;
    case 110: choice = kRename; break;
    case 112: choice = kNoToAll; break;
    case 113:
    case IDCANCEL: choice = kCancel; break;
    default: return FALSE;
  }
  // SHGetFileInfoA gives the icon to its caller to destroy. Every button that closes the dialog
  // passes here; other commands have already returned FALSE and leave it open.
  HICON icon = reinterpret_cast<HICON>(SendDlgItemMessageA(dialog, 102, STM_GETICON, 0, 0));
  if (icon != nullptr) DestroyIcon(icon);
  EndDialog(dialog, choice);
  return TRUE;
}

// Control 101 shows the old name and 102 takes the new one. The name is changed in the caller's
// buffer on OK only, so that buffer must hold kPathSize bytes.
INT_PTR CALLBACK RenameDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogHook(dialog, message, wParam, "RENAMEDLG");
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    const char* name = reinterpret_cast<const char*>(lParam);
    SetDlgItemTextA(dialog, 101, name);
    SetDlgItemTextA(dialog, 102, name);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  if (LOWORD(wParam) == IDOK) {
    // The whole typed name is taken: a shorter one would write the file under a name nobody asked for.
    char* name = reinterpret_cast<char*>(GetWindowLongPtrA(dialog, DWLP_USER));
    GetDlgItemTextA(dialog, 102, name, kPathSize);
    EndDialog(dialog, 1);
    return TRUE;
  }
  if (LOWORD(wParam) == IDCANCEL) {
    EndDialog(dialog, 0);
    return TRUE;
  }
  return FALSE;
}

void ClearExisting(const char* name) { ClearAttributes(name, nullptr); }

}  // namespace

// Sets answer to Y (overwrite), N (skip), R (name now holds the new name) or C (cancelled). The
// two "to all" choices are kept in frontEnd, so later calls answer without a dialog. ClearExisting
// runs before each Y and for no other answer. The loop comes round again only when the rename
// dialog does not end with OK.
void AskReplace(char* answer, char* name, long long size, unsigned dosTime) {
  for (;;) {
    if (frontEnd.overwriteAll) {
      ClearExisting(name);
      *answer = 'Y';
      return;
    }
    if (frontEnd.skipAll) {
      *answer = 'N';
      return;
    }
    ReplaceRequest request = {name, size, dosTime};
    HWND owner = static_cast<HWND>(frontEnd.startDialog);
    const INT_PTR choice = DialogBoxParamA(GetModuleHandleA(nullptr), "REPLACEFILEDLG", owner, ReplaceDialogProc,
                                           reinterpret_cast<LPARAM>(&request));
    switch (choice) {
      case kYes:
        ClearExisting(name);
        *answer = 'Y';
        return;
      case kNo:
        *answer = 'N';
        return;
      case kYesToAll:
        frontEnd.overwriteAll = true;
        ClearExisting(name);
        *answer = 'Y';
        return;
      case kRename:
        if (DialogBoxParamA(GetModuleHandleA(nullptr), "RENAMEDLG", owner, RenameDialogProc,
                            reinterpret_cast<LPARAM>(name)) == 1) {
          *answer = 'R';
          return;
        }
        break;  // asked again for the same file
      case kCancel:
        // Cancel stops the whole run, not just this file: FileProgress returns false from now on
        // and ordinary log lines are dropped.
        runState.stopRequest = 1;
        *answer = 'C';
        return;
      case kNoToAll:
        frontEnd.skipAll = true;
        *answer = 'N';
        return;
      default:
        return;  // the dialog could not be shown: the answer stays as it was
    }
  }
}
