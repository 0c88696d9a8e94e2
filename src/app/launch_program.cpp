#include "app/launch_program.h"

#include <string.h>

#include "app/sfx_settings.h"
#include "platform/charset.h"
#include "platform/paths.h"
#include "platform/program_launch.h"
#include "platform/times.h"

namespace {

// Longer commands are not run at all.
constexpr size_t kMaxCommandLength = 1013;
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

}  // namespace

void LaunchProgram(char* command, bool presetup) {
  // --noexec: the files are wanted, not the programs that come with them.
  if (sfxSettings.noExecute) return;
  if (strlen(command) > kMaxCommandLength) return;
  char* file = command[0] == '"' ? command + 1 : command;
  const char* parameters = SplitParameters(command);
  if (sfxSettings.setupParameters[0] != 0) parameters = sfxSettings.setupParameters;
  const char* verb = HasExtension(file, "inf") ? "Install" : nullptr;

  char path[kPathSize];
  CopyBounded(path, file, sizeof path);
  if (EntryExists(path, nullptr)) {
    ToFullPath(path, path);
  } else if (presetup) {
    char withExtension[kPathSize + 4];
    CopyBounded(withExtension, path, sizeof withExtension);
    strcat(withExtension, ".exe");
    if (!EntryExists(withExtension, nullptr)) return;
  }

  ProcessHandle process = nullptr;
  if (!StartProgram(path, parameters, verb, false, &process) &&
      !StartProgram(command, parameters, verb, true, &process)) {
    return;
  }
  bool hidden = false;
  if (sfxSettings.tempMode || presetup) {
    hidden = HideShownWindow(sfxSettings.startDialog);
    if (process != nullptr) {
      WaitUntilIdle(process, kIdleWaitMs);
      WaitForProcess(process);
    }
  }
  if (process != nullptr) CloseProcess(process);
  if (OpensThroughAssociation(path)) {
    PauseMilliseconds(sfxSettings.tempMode && !presetup ? kPauseTempModeSetupMs
                      : presetup                        ? kPausePresetupMs
                                                        : kPauseSetupMs);
  }
  if (hidden) ShowHiddenWindow(sfxSettings.startDialog);
}
