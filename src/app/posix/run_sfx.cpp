// The POSIX module: the run sequence of the self-extractor with the terminal in place of the dialogs.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "app/command_line.h"
#include "app/first_volume.h"
#include "app/install_steps.h"
#include "app/posix/archive_check.h"
#include "app/posix/install_flow.h"
#include "app/posix/module_arguments.h"
#include "app/posix/module_steps.h"
#include "app/posix/script_terminal.h"
#include "app/run_steps.h"
#include "app/sfx_settings.h"
#include "platform/charset.h"
#include "platform/clock.h"
#include "platform/disk_file.h"
#include "platform/error_reporter.h"
#include "platform/grow_array.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "platform/times.h"
#include "ui/console/console_output.h"
#include "ui/console/console_settings.h"
#include "ui/message_table.h"

namespace {

constexpr char kVersion[] = "quzsfx 1.0 (POSIX module)\n";

// The module's own file: the system's link to the running program, else argv[0] made absolute.
void FindModuleName(const char* argv0) {
  char path[PATH_MAX];
  // readlink writes no terminating zero, so one byte is held back for the one added below.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length > 0) {
    path[length] = 0;
    CopyBounded(sfxSettings.moduleName, path, sizeof sfxSettings.moduleName);
    return;
  }
  if (realpath(argv0, path) != nullptr) {
    CopyBounded(sfxSettings.moduleName, path, sizeof sfxSettings.moduleName);
    return;
  }
  // Last resort: the name stays as typed, and a relative one then depends on the current folder.
  CopyBounded(sfxSettings.moduleName, argv0, sizeof sfxSettings.moduleName);
}

// Each path ends in EndProcess, so nothing returns to main. Bad arguments end with code 2, and
// help and version with 0, before the module's own file is looked up. The later order follows what
// each action needs: listing and checking leave first, info waits for the comment, and an
// installation needs the script started before its destination can be confirmed.
[[noreturn]] void RunSfx(int argc, char** argv) {
  TreatFileSizeLimitAsWriteError();
  InitDbcs();
  ModuleArguments arguments;
  char error[512];
  if (!ReadModuleArguments(argc, argv, arguments, error, sizeof error)) {
    fprintf(stderr, "%s: %s\nTry \"%s --help\".\n", argv[0], error, argv[0]);
    EndProcess(2);
  }
  if (arguments.action == ModuleAction::Help) {
    PrintModuleHelp(argv[0]);
    EndProcess(0);
  }
  if (arguments.action == ModuleAction::Version) {
    fputs(kVersion, stdout);
    EndProcess(0);
  }
  consoleSettings.replaceSwitches = "-y replaces, -n keeps without asking";
  consoleSettings.passwordSwitch = "-p PASSWORD";
  if (getcwd(consoleSettings.startFolder, sizeof consoleSettings.startFolder) == nullptr) {
    // After a failed getcwd the buffer's content is unspecified, so it is made an empty string.
    consoleSettings.startFolder[0] = 0;
  }
  GrowArray<char> commandLine;
  JoinArguments(argc, argv, commandLine);
  // Programs started later inherit the environment and can read the command line and the module's
  // name there. The second variable can be set only after FindModuleName has filled in moduleName.
  setenv("sfxcmd", commandLine.Data(), 1);
  FindModuleName(argv[0]);
  setenv("sfxname", sfxSettings.moduleName, 1);
  LoadMessageTable(sfxSettings.moduleName, sfxSettings.moduleName, false);
  ConsoleCatchInterrupt();
  if (arguments.action == ModuleAction::List) EndProcess(ListModuleArchive(arguments.json));
  if (arguments.action == ModuleAction::Check) EndProcess(CheckModuleArchive());

  // With encrypted headers nothing, not even the title, can be read without the password: it comes first.
  if (!OpenEncryptedHeaders()) {
    const int code = FinishRun();
    ConsoleFinish(code);
    EndProcess(code);
  }
  ReadArchiveComment();
  if (arguments.action == ModuleAction::Info) EndProcess(ShowModuleInfo());

  char destination[kPathSize];
  if (sfxSettings.initialDestination[0] != 0) {
    CopyBounded(destination, sfxSettings.initialDestination, sizeof destination);
    // The shell leaves the tilde alone when the folder is attached to its switch, as in
    // "-d~/apps", so it is expanded here.
    ExpandHome(destination, sizeof destination);
  } else if (getcwd(destination, sizeof destination) == nullptr) {
    CopyBounded(destination, ".", sizeof destination);
  }

  bool install = true;
  // A later volume never reaches the script: the Fatal code is recorded and the run goes straight
  // to the closing steps.
  if (IsLaterVolume(sfxSettings.moduleName)) {
    ReportLaterVolume(sfxSettings.moduleName);
    errorReporter.MergeCode(ExitCode::Fatal);
    install = false;
  } else {
    install = StartScriptOnTerminal(destination, sizeof destination);
    if (frontEnd.tempMode && sfxSettings.initialDestination[0] != 0 && runState.stopRequest == 0) {
      ConsoleShowMessage("Notice: this installer extracts into a temporary folder that it removes afterwards; "
                         "-d is ignored");
    }
  }
  if (install && frontEnd.silentMode == 0 && !ConfirmInstallOnTerminal(destination, sizeof destination)) {
    install = false;
    // With 2, FinishRun reports Cancelled only if no other code was recorded, so an earlier error
    // keeps its own code.
    runState.stopRequest = 2;
  }

  if (install) RunInstallation(destination, sizeof destination);

  // This runs even when nothing was installed, because the script's start may have chosen a
  // temporary folder before the user declined.
  RemoveTempModeFolder();
  const int code = FinishRun();
  ConsoleFinish(code);
  EndProcess(code);
}

}  // namespace

int main(int argc, char** argv) { RunSfx(argc, argv); }
