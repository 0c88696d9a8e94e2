// The Windows module's run sequence. Until the start dialog exists, the Install action runs after a plain
// question (or at once in the silent modes), and a run with errors ends with the error message box.
#include <stdio.h>
#include <windows.h>

#include "app/command_line.h"
#include "app/install_steps.h"
#include "app/win32/script_windows.h"
#include "app/run_steps.h"
#include "app/sfx_settings.h"
#include "extract/error_reporter.h"
#include "platform/charset.h"
#include "platform/clock.h"
#include "platform/disk_file.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/times.h"
#include "ui/message_table.h"
#include "ui/messages.h"

namespace {

// Creates the destination with the folders above it, enters it and makes sure a file can be created there.
bool EnterDestination(const char* destination) {
  char path[kPathSize];
  CopyBounded(path, destination, sizeof path);
  CreateFolderChain(path, nullptr, false);
  if (!SetCurrentDirectoryA(path)) return false;
  char probeName[64];
  snprintf(probeName, sizeof probeName, "__tmp_quz_sfx_access_check_%u", static_cast<unsigned>(TickCount()));
  DiskFile probe;  // removed again when it goes away while still open
  return probe.Create(probeName, nullptr);
}

void ShowError(const char* text) {
  MessageBoxA(static_cast<HWND>(sfxSettings.startDialog), text, LoadText(MsgError), MB_OK | MB_ICONERROR);
}

[[noreturn]] void RunSfx() {
  InitDbcs();
  const char* commandLine = GetCommandLineA();
  if (commandLine != nullptr) {
    ParseCommandLine(commandLine);
    SetEnvironmentVariableA("sfxcmd", commandLine);
  }
  GetModuleFileNameA(nullptr, sfxSettings.moduleName, sizeof sfxSettings.moduleName);
  sfxSettings.moduleName[sizeof sfxSettings.moduleName - 1] = 0;
  SetEnvironmentVariableA("sfxname", sfxSettings.moduleName);
  LoadMessageTable(sfxSettings.moduleName, sfxSettings.moduleName, FindResourceA(nullptr, "RTL", MAKEINTRESOURCEA(5)) != nullptr);

  ReadArchiveComment();

  char destination[kPathSize];
  if (sfxSettings.initialDestination[0] != 0) {
    CopyBounded(destination, sfxSettings.initialDestination, sizeof destination);
  } else if (GetCurrentDirectoryA(sizeof destination, destination) == 0) {
    CopyBounded(destination, ".", sizeof destination);
  }

  bool install = StartScriptInWindows(destination, sizeof destination);
  if (install && sfxSettings.silentMode == 0) {
    static char question[kPathSize * 8];
    snprintf(question, sizeof question, "%s%s%s\n\n%s", ScriptPlainText(), ScriptPlainText()[0] != 0 ? "\n" : "",
             LoadText(MsgSelectDestination), destination);
    install = MessageBoxA(nullptr, question, ScriptWindowTitle(), MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
    if (!install) sfxSettings.stopRequest = 2;
  }

  if (install) {
    if (!EnterDestination(destination)) {
      char text[kPathSize + 64];
      snprintf(text, sizeof text, "\"%s\"\n%s", destination, LoadText(MsgFolderNotAccessible));
      errorReporter.MergeCode(ExitCode::Warning);
      ++sfxSettings.errorCount;
      ShowError(text);
    } else {
      RunActionsBeforeExtraction(destination);
      sfxSettings.extracting = true;
      ExtractModuleArchive();
      sfxSettings.extracting = false;
      RunActionsAfterExtraction();
      if (sfxSettings.errorCount > 0 && sfxSettings.stopRequest == 0) {
        ShowError(LoadText(ResultMessage(errorReporter.exitCode)));
      }
    }
  }

  RemoveTempModeFolder();
  EndProcess(FinishRun());
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { RunSfx(); }
