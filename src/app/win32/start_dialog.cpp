/*
 * Drives the start dialog from creation to close. OnCreate fills the controls, runs the script's
 * passes in a fixed order and, in a silent mode, triggers the OK command itself, so silent and
 * interactive runs share InstallAction. That checks the folder, possibly handing over to an
 * elevated copy, then extracts between the two sets of actions. Progress is shared through
 * frontEnd and runState: OnCancel reads the extracting flag to decide how to stop, and after
 * errors closeOnOk turns the OK button into Close.
 */
#include "app/win32/start_dialog.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "app/install_steps.h"
#include "app/run_steps.h"
#include "app/sfx_settings.h"
#include "app/win32/dialog_passes.h"
#include "app/win32/elevation.h"
#include "app/win32/license_dialog.h"
#include "platform/charset.h"
#include "platform/clock.h"
#include "platform/disk_file.h"
#include "platform/error_reporter.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/times.h"
#include "ui/win32/auto_complete.h"
#include "ui/win32/dialog_hook.h"
#include "ui/win32/html_view.h"
#include "ui/win32/message_log.h"
#include "ui/win32/pickers.h"
#include "ui/win32/side_bitmap.h"

namespace {

constexpr int kDestinationId = 101;
constexpr int kBrowseId = 102;
constexpr int kBitmapId = 105;

HWND textArea;

void ShowDefaultText() {
  // Room for six texts of up to 256 characters, a space before each and the terminator: 1536 + 6 +
  // 1 = 1543 of 1544 bytes.
  char text[6 * 256 + 8] = "";
  for (int id = MsgDefaultText1; id <= MsgDefaultText6; ++id) {
    strcat(text, " ");
    strcat(text, LoadText(id));
  }
  if (frontEnd.silentMode == 0) startDialogView->Attach(nullptr, textArea, text, false);
}

// Returns false when the dialog has ended during its creation (the licence was declined).
bool OnCreate(HWND dialog) {
  frontEnd.startDialog = dialog;
  if (sfxSettings.dialogIcon != nullptr) {
    SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(sfxSettings.dialogIcon));
  }
  ShowSideBitmap(dialog, kBitmapId, static_cast<HBITMAP>(sfxSettings.dialogBitmap));
  textArea = CreateMessageLog(dialog);

  char destination[kPathSize];
  if (sfxSettings.initialDestination[0] != 0) {
    CopyBounded(destination, sfxSettings.initialDestination, sizeof destination);
  } else if (GetCurrentDirectoryA(sizeof destination, destination) == 0) {
    destination[0] = 0;
  }
  SetDlgItemTextA(dialog, kDestinationId, destination);
  EnableAutoComplete(GetDlgItem(dialog, kDestinationId));

  // Cleared first: if it is true again after the comment is read and the flags pass has run, the
  // default text is left out.
  frontEnd.logShown = false;
  ReadArchiveComment();
  if (sfxSettings.commentLength > 0) RunStartDialogPass(PassFlags, dialog);
  if (!frontEnd.logShown) ShowDefaultText();
  if (sfxSettings.commentLength > 0) {
    RunStartDialogPass(PassDialog, dialog);
    if (sfxSettings.scriptText != nullptr && frontEnd.silentMode == 0) {
      startDialogView->Attach(nullptr, textArea, sfxSettings.scriptText, sfxSettings.scriptIsUtf8);
      free(sfxSettings.scriptText);
      sfxSettings.scriptText = nullptr;
    }
    // Mode 1 skips the question; modes 0 and 2 ask. EndDialog during WM_INITDIALOG closes the
    // dialog before it is ever shown.
    if (frontEnd.silentMode != 1 && RunLicenseDialog() == 0) {
      runState.stopRequest = 1;
      EndDialog(dialog, 1);
      return false;
    }
    if (!RunStartDialogPass(PassTempFolder, dialog)) {
      EndDialog(dialog, 1);
      return false;
    }
  }
  if (frontEnd.silentMode == 2) EnableWindow(GetDlgItem(dialog, kDestinationId), FALSE);
  if (frontEnd.tempMode) {
    EnableWindow(GetDlgItem(dialog, kBrowseId), FALSE);
    EnableWindow(GetDlgItem(dialog, kDestinationId), FALSE);
  }
  if (frontEnd.silentMode != 0 && runState.stopRequest == 0) {
    if (frontEnd.silentMode == 1) {
      // SendMessageA runs the whole installation inside WM_INITDIALOG, before the dialog is shown;
      // when InstallAction ends it without errors, it never appears.
      SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    } else {
      // The dialog manager would show the dialog only once its queue is empty, after the posted command has
      // run; it is shown first so that the installation runs in view.
      ShowWindow(dialog, SW_SHOWNORMAL);
      PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    }
  }
  return true;
}

void ShowDialogError(HWND dialog, const char* text) {
  MessageBoxA(dialog, text, LoadText(MsgError), MB_OK | MB_ICONEXCLAMATION);
}

// Creates and enters the destination and makes sure a file can be made there. When the folder is not writable,
// an elevated copy takes over; true means the extraction goes on here.
bool CheckDestination(HWND dialog, const char* destination) {
  bool denied = false;
  char path[kPathSize];
  CopyBounded(path, destination, sizeof path);
  // A failure here only sets denied; whether the folder can be used is decided by entering it and
  // by the probe file.
  if (!CreateFolderChain(path, nullptr, false)) {
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED || error == ERROR_PATH_NOT_FOUND) denied = true;
  }
  bool ok = SetCurrentDirectoryA(destination) != FALSE;
  if (!ok && GetLastError() == ERROR_ACCESS_DENIED) denied = true;
  // Entering a folder does not prove that files may be created in it. The probe's name is
  // relative, so it lands in the folder just entered.
  if (WideCallsAvailable() && !sfxSettings.elevatedInstance && ok) {
    char probeName[64];
    snprintf(probeName, sizeof probeName, "__tmp_quz_sfx_access_check_%u", static_cast<unsigned>(TickCount()));
    DiskFile probe;  // removed again when it goes away while still open
    ok = probe.Create(probeName, nullptr);
    if (!ok && GetLastError() == ERROR_ACCESS_DENIED) denied = true;
  }
  if (ok) return true;
  // An elevated instance never starts another. After these two lines denied stays true only when
  // an elevated copy has started, and then the dialog closes without a message; a failed start
  // clears it and the error is shown and counted.
  if (sfxSettings.elevatedInstance) denied = false;
  if (denied && !StartElevatedCopy(dialog, destination)) denied = false;
  if (!denied) {
    char text[kPathSize + 300];
    snprintf(text, sizeof text, "\"%s\"\n%s", destination, LoadText(MsgFolderNotAccessible));
    errorReporter.MergeCode(ExitCode::Warning);
    ShowDialogError(dialog, text);
    ++runState.errorCount;
  }
  EndDialog(dialog, 0);
  return false;
}

void SetInstallControls(HWND dialog, bool enabled) {
  EnableWindow(GetDlgItem(dialog, kBrowseId), enabled);
  EnableWindow(GetDlgItem(dialog, kDestinationId), enabled);
  EnableWindow(GetDlgItem(dialog, IDOK), enabled);
}

void InstallAction(HWND dialog) {
  char destination[kPathSize];
  GetDlgItemTextA(dialog, kDestinationId, destination, kPathSize - 1);
  // Second use of the button, after a run with errors made it Close: nothing is extracted again.
  if (frontEnd.closeOnOk) {
    if (frontEnd.woundDown) runState.stopRequest = 2;
    EndDialog(dialog, 1);
    return;
  }
  if (runState.errorCount == 0) SetWindowTextA(textArea, "");
  SetFocus(textArea);
  if (!CheckDestination(dialog, destination)) return;

  frontEnd.extracting = true;
  SetInstallControls(dialog, false);
  RunActionsBeforeExtraction(destination);
  ExtractModuleArchive();
  RunActionsAfterExtraction();
  EnableWindow(GetDlgItem(dialog, IDOK), TRUE);
  frontEnd.extracting = false;

  // Errors keep the dialog open so that they can be read, unless a stop was requested; then it
  // closes as after a run without errors.
  if (runState.errorCount > 0 && runState.stopRequest == 0) {
    frontEnd.closeOnOk = true;
    SetDlgItemTextA(dialog, IDOK, LoadText(MsgClose));
    // The silent mode keeps the dialog hidden only while nothing went wrong.
    ShowWindow(dialog, SW_SHOWNORMAL);
    ShowDialogError(dialog, LoadText(ResultMessage(errorReporter.exitCode)));
    return;
  }
  EndDialog(dialog, 1);
}

// Idle, or extracting without errors: stopRequest becomes 2 and the dialog closes. Extracting with
// errors, say errorCount 3: it is set to 1 and the dialog stays open until InstallAction sees the
// request and ends it.
void OnCancel(HWND dialog) {
  if (frontEnd.extracting) runState.stopRequest = 1;
  if (!frontEnd.extracting || runState.errorCount == 0) {
    runState.stopRequest = 2;
    EndDialog(dialog, 0);
  }
}

void OnBrowse(HWND dialog) {
  char folder[MAX_PATH];
  if (BrowseForFolder(dialog, LoadText(MsgSelectDestination), folder)) {
    SetDlgItemTextA(dialog, kDestinationId, folder);
  }
}

}  // namespace

INT_PTR CALLBACK StartDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  DialogHook(dialog, message, wParam, "STARTDLG");
  if (message == WM_INITDIALOG) {
    // When this returns false the dialog has already been ended, so the result needs no handling.
    OnCreate(dialog);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK:
      InstallAction(dialog);
      return TRUE;
    case IDCANCEL:
      OnCancel(dialog);
      return TRUE;
    case kBrowseId:
      OnBrowse(dialog);
      return TRUE;
  }
  return FALSE;
}
