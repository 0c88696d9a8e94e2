#include "app/launch_program.h"

#include <string.h>

#include "app/sfx_settings.h"
#include "platform/charset.h"
#include "platform/environment.h"
#include "platform/error_reporter.h"
#include "platform/paths.h"
#include "platform/program_launch.h"
#include "platform/times.h"
#include "platform/ui_calls.h"

namespace {

// Longer commands are not run at all where the shell would refuse them (Windows).
constexpr size_t kMaxCommandLength = 1013;
constexpr size_t kParametersSize = 8192;
constexpr int kIdleWaitMs = 2000;
constexpr int kPauseTempModeSetupMs = 7000;
constexpr int kPausePresetupMs = 200;
constexpr int kPauseSetupMs = 1000;

// Ends the file name at the first space outside quotes (a closing quote becomes that space) and returns where the
// parameters start; nullptr when there are none.
char* SplitParameters(char* command) {
  const bool slashStarts = SlashStartsParameters();
  for (char* p = command; *p != 0; ++p) {
    if (*p == '"') {
      char* closing = strchr(p + 1, '"');
      if (closing == nullptr) return nullptr;
      *closing = ' ';
      p = closing;
    }
    if (*p == ' ' || (slashStarts && p[1] == '/')) {
      char* parameters = p + 1;
      if (*p == ' ') *p = 0;
      return parameters;
    }
  }
  return nullptr;
}

const char* KindOf(bool presetup) { return presetup ? "Presetup" : "Setup"; }

void ReportFailure(bool presetup, const char* program, const char* text, int code) {
  errorReporter.MergeCode(ExitCode::ProgramFailed);
  LogError("The %s program \"%s\" %s %d", KindOf(presetup), program, text, code);
}

void ReportNotStarted(bool presetup, const char* program) {
  errorReporter.MergeCode(ExitCode::ProgramFailed);
  LogError("The %s program \"%s\" could not be started (its command is too long, or no process can be made)",
           KindOf(presetup), program);
}

// The program's parameters: -sp's in place of the script's, then the arguments given after "--" for a Setup.
bool BuildParameters(const char* written, bool presetup, char* parameters) {
  parameters[0] = 0;
  if (sfxSettings.setupParameters[0] != 0) {
    CopyBounded(parameters, sfxSettings.setupParameters, kParametersSize);
  } else if (written != nullptr && !ExpandProgramParameters(written, parameters, kParametersSize)) {
    return false;
  }
  if (presetup || sfxSettings.appendedArguments[0] == 0) return true;
  const size_t length = strlen(parameters);
  if (length + strlen(sfxSettings.appendedArguments) + 2 > kParametersSize) return false;
  if (length > 0) strcat(parameters, " ");
  strcat(parameters, sfxSettings.appendedArguments);
  return true;
}

// Waits for the program where this system waits for it, and reports how it ended.
void AwaitProgram(ProcessHandle process, bool presetup, const char* program) {
  const bool waits = WaitsForEveryProgram();
  if (!waits && !frontEnd.tempMode && !presetup) return;
  WaitUntilIdle(process, kIdleWaitMs);
  const ProgramEnd end = WaitForProcess(process);
  if (!waits) return;
  switch (end.kind) {
    case ProgramEnd::Cancelled:
      // Ctrl-C in the program's foreground reached only the program: the run is cancelled all the same.
      runState.stopRequest = 1;
      errorReporter.Stop(ExitCode::Cancelled);
    case ProgramEnd::Killed:
      ReportFailure(presetup, program, "was ended by signal", end.code);
      break;
    case ProgramEnd::Exited:
      if (end.code != 0) ReportFailure(presetup, program, "failed with exit code", end.code);
      break;
  }
}

}  // namespace

void LaunchProgram(const char* written, int writtenLength, bool presetup) {
  // --noexec: the files are wanted, not the programs that come with them.
  if (sfxSettings.noExecute || runState.stopRequest != 0 || written == nullptr) return;
  char command[kPathSize * 4];
  CopyBounded(command, written, static_cast<size_t>(writtenLength) + 1 < sizeof command
                                    ? static_cast<size_t>(writtenLength) + 1 : sizeof command);
  const char* rawParameters = SplitParameters(command);
  char path[kPathSize];
  ExpandEnvironment(command[0] == '"' ? command + 1 : command, path, sizeof path);
  static char parameters[kParametersSize];
  const bool built = BuildParameters(rawParameters, presetup, parameters);
  if (!WaitsForEveryProgram() && (!built || strlen(path) + strlen(parameters) + 1 > kMaxCommandLength)) return;
  if (!built) {
    ReportNotStarted(presetup, path);
    return;
  }
  const char* verb = HasExtension(path, "inf") ? "Install" : nullptr;

  char file[kPathSize];
  CopyBounded(file, path, sizeof file);
  if (EntryExists(file, nullptr)) {
    ToFullPath(file, file);
  } else if (presetup) {
    char withExtension[kPathSize + 4];
    CopyBounded(withExtension, file, sizeof withExtension);
    strcat(withExtension, ".exe");
    if (!EntryExists(withExtension, nullptr)) return;
  }

  // The second try takes the command as written, its opening quote included.
  char asWritten[kPathSize + 1];
  CopyBounded(asWritten, command[0] == '"' ? "\"" : "", sizeof asWritten);
  strncat(asWritten, path, sizeof asWritten - strlen(asWritten) - 1);
  ProcessHandle process = nullptr;
  if (!StartProgram(file, parameters, verb, false, &process) &&
      !StartProgram(asWritten, parameters, verb, true, &process)) {
    if (WaitsForEveryProgram()) ReportNotStarted(presetup, path);
    return;
  }
  bool hidden = false;
  if (frontEnd.tempMode || presetup) hidden = HideShownWindow(frontEnd.startDialog);
  if (process != nullptr) {
    AwaitProgram(process, presetup, path);
    CloseProcess(process);
  }
  if (OpensThroughAssociation(file)) {
    PauseMilliseconds(frontEnd.tempMode && !presetup ? kPauseTempModeSetupMs
                      : presetup                        ? kPausePresetupMs
                                                        : kPauseSetupMs);
  }
  if (hidden) ShowHiddenWindow(frontEnd.startDialog);
}
