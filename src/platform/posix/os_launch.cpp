// Programs on POSIX: the file with its parameters runs through /bin/sh -c in the current directory, in the
// foreground with the installer's terminal, and is waited for. The file's name is quoted for the shell, so a
// destination or program name with spaces or shell characters is only ever a name; the parameters are the
// script's own shell text, with the values expanded into them quoted.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "platform/cancel_signals.h"
#include "platform/environment.h"
#include "platform/posix/native_path.h"
#include "platform/posix/pager_launch.h"
#include "platform/posix/shell_quoting.h"
#include "platform/program_launch.h"

namespace {

constexpr size_t kShellCommandSize = 16384;
// How long a program that was passed a cancel signal has to end before the installer ends without it.
constexpr int kCancelGraceMs = 1000;
constexpr int kPollMs = 20;

bool PutQuotedForShell(char* destination, size_t& length, size_t size, const char* value) {
  const ShellContext context = ShellContextAfter(destination, length, ShellContext::Plain);
  return AppendShellValue(destination, length, size, value, context);
}

// The shell text that runs the file with its parameters; false when it does not fit.
bool BuildCommand(const char* file, const char* parameters, char* command) {
  char path[kNativePathSize];
  if (!NativePath(file, path, false)) return false;
  size_t length = 0;
  command[0] = 0;
  // A name without a folder part is run from the current directory when it is there, as the shell would not.
  if (strchr(path, '/') == nullptr && access(path, F_OK) == 0) {
    memcpy(command, "./", 3);
    length = 2;
  }
  if (!AppendShellValue(command, length, kShellCommandSize, path, ShellContext::Plain)) return false;
  if (parameters == nullptr || parameters[0] == 0) return true;
  const size_t n = strlen(parameters);
  if (length + n + 2 > kShellCommandSize) return false;
  command[length++] = ' ';
  memcpy(command + length, parameters, n + 1);
  return true;
}

// The controlling terminal while this process is in its foreground, else -1: a program started meanwhile gets
// the foreground, so that it reads the terminal and Ctrl-C reaches it (and only it) as a shell would arrange.
int foregroundTerminal = -1;

int OpenForegroundTerminal() {
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (tcgetpgrp(fd) != getpgrp()) {
    close(fd);
    return -1;
  }
  return fd;
}

// Gives the terminal's foreground to a process group, ignoring the stop signal a background group gets for it.
void SetForeground(int terminal, pid_t group) {
  sigset_t block;
  sigset_t previous;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  sigprocmask(SIG_BLOCK, &block, &previous);
  tcsetpgrp(terminal, group);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// In the started child: its own process group, in the foreground when the installer was.
void EnterOwnGroup(int terminal) {
  setpgid(0, 0);
  if (terminal >= 0) SetForeground(terminal, getpid());
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  signal(SIGHUP, SIG_DFL);
}

// After the program: the foreground comes back to the installer.
void TakeForegroundBack() {
  if (foregroundTerminal < 0) return;
  SetForeground(foregroundTerminal, getpgrp());
  close(foregroundTerminal);
  foregroundTerminal = -1;
}

pid_t ChildOf(ProcessHandle process) { return static_cast<pid_t>(reinterpret_cast<intptr_t>(process)); }

ProgramEnd EndOf(int status) {
  if (WIFSIGNALED(status)) {
    // Ctrl-C in the program's foreground reached only the program: for the installer it is a cancel too.
    if (WTERMSIG(status) == SIGINT && foregroundTerminal >= 0) return {ProgramEnd::Cancelled, SIGINT};
    return {ProgramEnd::Killed, WTERMSIG(status)};
  }
  return {ProgramEnd::Exited, WIFEXITED(status) ? WEXITSTATUS(status) : 0};
}

// Ctrl-Z stopped the program, which had the terminal: the installer stops too, so that the shell that started it
// gets the terminal back; when the shell continues it, the program gets the terminal again and goes on.
void StopWithProgram(pid_t child) {
  if (foregroundTerminal >= 0) {
    SetForeground(foregroundTerminal, getpgrp());
    kill(getpid(), SIGSTOP);
    SetForeground(foregroundTerminal, child);
  }
  kill(-child, SIGCONT);
}

// Passes the cancel signal on to the program's process group and gives the program a moment to end.
ProgramEnd CancelProgram(pid_t child) {
  const int signalNumber = CancelSignalNumber();
  kill(-child, signalNumber);
  for (int waited = 0; waited < kCancelGraceMs; waited += kPollMs) {
    int status;
    if (waitpid(child, &status, WNOHANG) != 0) break;
    PauseMilliseconds(kPollMs);
  }
  return {ProgramEnd::Cancelled, signalNumber};
}

// Makes the child process in its own group, in the foreground of foregroundTerminal when that is open: 0 in the
// child, its pid in the installer, -1 when none could be made (the foreground then stays with the installer).
pid_t ForkInOwnGroup() {
  const pid_t child = fork();
  if (child < 0) {
    TakeForegroundBack();
    return -1;
  }
  if (child == 0) {
    EnterOwnGroup(foregroundTerminal);
    return 0;
  }
  // Set here too, so that the group exists whichever of the two runs first.
  setpgid(child, child);
  return child;
}

ProcessHandle HandleOf(pid_t child) { return reinterpret_cast<ProcessHandle>(static_cast<intptr_t>(child)); }

}  // namespace

bool StartProgram(const char* file, const char* parameters, const char*, bool, ProcessHandle* process) {
  *process = nullptr;
  static char command[kShellCommandSize];
  if (!BuildCommand(file, parameters, command)) return false;
  foregroundTerminal = OpenForegroundTerminal();
  const pid_t child = ForkInOwnGroup();
  if (child < 0) return false;
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
    _exit(127);
  }
  *process = HandleOf(child);
  return true;
}

bool StartPager(const char* shellCommand, int input, ProcessHandle* process) {
  *process = nullptr;
  // Only in the terminal's foreground: a pager in a background job would be stopped at its first read.
  foregroundTerminal = OpenForegroundTerminal();
  if (foregroundTerminal < 0) return false;
  const pid_t child = ForkInOwnGroup();
  if (child < 0) return false;
  if (child == 0) {
    if (dup2(input, 0) < 0 || dup2(foregroundTerminal, 1) < 0) _exit(127);
    if (shellCommand != nullptr) {
      execl("/bin/sh", "sh", "-c", shellCommand, static_cast<char*>(nullptr));
    } else {
      execlp("less", "less", static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  *process = HandleOf(child);
  return true;
}

void WaitUntilIdle(ProcessHandle, int) {}

ProgramEnd WaitForProcess(ProcessHandle process) {
  const pid_t child = ChildOf(process);
  if (child <= 0) return {ProgramEnd::Exited, 0};
  // Polled rather than blocked on, so that a cancel signal that arrives at any moment ends the wait.
  ProgramEnd end;
  for (;;) {
    int status;
    const pid_t ended = waitpid(child, &status, WNOHANG | WUNTRACED);
    if (ended == child && WIFSTOPPED(status)) {
      StopWithProgram(child);
      continue;
    }
    if (ended == child) {
      end = EndOf(status);
      break;
    }
    if (ended < 0 && errno != EINTR) {
      end = {ProgramEnd::Exited, 0};
      break;
    }
    if (CancelSignalSeen()) {
      end = CancelProgram(child);
      break;
    }
    PauseMilliseconds(kPollMs);
  }
  TakeForegroundBack();
  return end;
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

bool WaitsForEveryProgram() { return true; }

bool ExpandProgramParameters(const char* source, char* destination, size_t size) {
  return ExpandEnvironmentWith(source, destination, size, PutQuotedForShell);
}
