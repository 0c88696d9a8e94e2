// The Windows module's run sequence: the command line, the environment for started programs, the resources and
// libraries of the dialogs, the start dialog, and the exit sequence with the code the run has earned.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include "app/command_line.h"
#include "app/install_steps.h"
#include "app/run_steps.h"
#include "app/sfx_settings.h"
#include "app/win32/elevation.h"
#include "app/win32/start_dialog.h"
#include "app/win32/switch_help.h"
#include "app/win32/windowless_run.h"
#include "platform/charset.h"
#include "platform/process.h"
#include "ui/message_table.h"
#include "ui/win32/html_view.h"

namespace {

// Holds what PrepareUiLibraries obtained so that ReleaseUiLibraries can give it back; a null
// member means that load failed and is skipped on release.
struct UiLibraries {
  HMODULE richEdit1 = nullptr;
  HMODULE richEdit2 = nullptr;
  IMalloc* shellAllocator = nullptr;
};

// Loading a rich edit library registers its window class, so this must come before any window of
// that class is created.
void PrepareUiLibraries(UiLibraries& libraries) {
  libraries.richEdit1 = LoadLibraryA("riched32.dll");
  libraries.richEdit2 = LoadLibraryA("riched20.dll");
  InitCommonControls();
  INITCOMMONCONTROLSEX classes = {sizeof classes, 0x7FF};
  InitCommonControlsEx(&classes);
  if (FAILED(CoGetMalloc(1, &libraries.shellAllocator))) libraries.shellAllocator = nullptr;
}

void ReleaseUiLibraries(UiLibraries& libraries) {
  if (libraries.richEdit1 != nullptr) FreeLibrary(libraries.richEdit1);
  if (libraries.richEdit2 != nullptr) FreeLibrary(libraries.richEdit2);
  if (libraries.shellAllocator != nullptr) libraries.shellAllocator->Release();
}

void LoadDialogPictures() {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  sfxSettings.dialogIcon = LoadIconA(instance, MAKEINTRESOURCEA(100));
  sfxSettings.dialogBitmap = LoadBitmapA(instance, MAKEINTRESOURCEA(101));
}

void FreeDialogPictures() {
  if (sfxSettings.dialogIcon != nullptr) DestroyIcon(static_cast<HICON>(sfxSettings.dialogIcon));
  if (sfxSettings.dialogBitmap != nullptr) DeleteObject(static_cast<HBITMAP>(sfxSettings.dialogBitmap));
  sfxSettings.dialogIcon = nullptr;
  sfxSettings.dialogBitmap = nullptr;
}

[[noreturn]] void RunSfx() {
  InitDbcs();
  const char* commandLine = GetCommandLineA();
  if (commandLine != nullptr) {
    ParseCommandLine(commandLine);
    // Programs started later inherit both variables, sfxcmd with the whole command line and
    // sfxname with the module's path.
    SetEnvironmentVariableA("sfxcmd", commandLine);
  }
  GetModuleFileNameA(nullptr, sfxSettings.moduleName, sizeof sfxSettings.moduleName);
  // Older Windows versions leave a truncated path without a terminator; this line makes sure of
  // one.
  sfxSettings.moduleName[sizeof sfxSettings.moduleName - 1] = 0;
  SetEnvironmentVariableA("sfxname", sfxSettings.moduleName);
  // Help ends the process before pictures or libraries are loaded, so nothing has to be released
  // here.
  if (sfxSettings.helpRequested) {
    ShowSwitchHelp(sfxSettings.moduleName);
    EndProcess(0);
  }
  LoadDialogPictures();
  UiLibraries libraries;
  PrepareUiLibraries(libraries);
  const bool rtlResource = FindResourceA(nullptr, "RTL", MAKEINTRESOURCEA(5)) != nullptr;
  LoadMessageTable(sfxSettings.moduleName, sfxSettings.moduleName, rtlResource);

  // Both views must exist before DialogBoxParamW, since StartDialogProc reaches startDialogView
  // through the global pointer while the dialog is being created.
  HtmlView* startView = new HtmlView;
  HtmlView* licenseView = new HtmlView;
  startDialogView = startView;
  licenseDialogView = licenseView;
  // A Unicode dialog, so that a UTF-8 script's title and text show whole.
  const INT_PTR shown = DialogBoxParamW(GetModuleHandleW(nullptr), L"STARTDLG", nullptr, StartDialogProc, 0);
  // -1 reports a failed dialog. OnCreate sets frontEnd.startDialog, so null shows that creation
  // never got that far; with the second test a run that began in the dialog is not started again.
  if (shown == -1 && frontEnd.startDialog == nullptr) RunWithoutDialog();

  frontEnd.startDialog = nullptr;
  startDialogView = nullptr;
  licenseDialogView = nullptr;
  delete startView;
  delete licenseView;
  ReleaseUiLibraries(libraries);
  RemoveTempModeFolder();
  FreeDialogPictures();
  // The code is taken before the wait, so nothing that happens while waiting changes it.
  const int exitCode = FinishRun();
  WaitForElevatedCopy();
  EndProcess(exitCode);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { RunSfx(); }
