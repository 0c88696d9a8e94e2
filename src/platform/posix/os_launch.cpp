// Programs on POSIX: the file with its parameters runs through /bin/sh -c in the current directory. The file's
// name is quoted for the shell, so a destination or program name with spaces or shell characters is only ever a
// name; the parameters are the script's own shell text.
#include <errno.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "platform/posix/native_path.h"
#include "platform/program_launch.h"

namespace {

constexpr size_t kShellCommandSize = 16384;

// 'name' with every ' written as '\'' ; false when it does not fit.
bool AppendQuoted(char* command, size_t& length, const char* name) {
  auto put = [&](const char* text) {
    const size_t n = strlen(text);
    if (length + n + 1 > kShellCommandSize) return false;
    memcpy(command + length, text, n + 1);
    length += n;
    return true;
  };
  if (!put("'")) return false;
  for (const char* p = name; *p != 0; ++p) {
    const char single[2] = {*p, 0};
    if (!put(*p == '\'' ? "'\\''" : single)) return false;
  }
  return put("'");
}

}  // namespace

bool StartProgram(const char* file, const char* parameters, const char*, bool, ProcessHandle* process) {
  *process = nullptr;
  static char command[kShellCommandSize];
  char path[kNativePathSize];
  if (!NativePath(file, path, false)) return false;
  size_t length = 0;
  command[0] = 0;
  // A name without a folder part is run from the current directory when it is there, as the shell would not.
  if (strchr(path, '/') == nullptr && access(path, F_OK) == 0) {
    memcpy(command, "./", 3);
    length = 2;
  }
  if (!AppendQuoted(command, length, path)) return false;
  if (parameters != nullptr && parameters[0] != 0) {
    const size_t n = strlen(parameters);
    if (length + n + 2 > kShellCommandSize) return false;
    command[length++] = ' ';
    memcpy(command + length, parameters, n + 1);
    length += n;
  }
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
    _exit(127);
  }
  *process = reinterpret_cast<ProcessHandle>(static_cast<intptr_t>(child));
  return true;
}

void WaitUntilIdle(ProcessHandle, int) {}

void WaitForProcess(ProcessHandle process) {
  const pid_t child = static_cast<pid_t>(reinterpret_cast<intptr_t>(process));
  if (child <= 0) return;
  int status;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

void CloseProcess(ProcessHandle) {}

void PauseMilliseconds(int milliseconds) {
  timespec wait = {milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

bool SlashStartsParameters() { return false; }

bool OpensThroughAssociation(const char*) { return false; }

bool HideShownWindow(void*) { return false; }

void ShowHiddenWindow(void*) {}
