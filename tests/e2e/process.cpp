/*
 * Starts the programs under test, collects what they print and how they end, and builds
 * self-extractors for them to run. Without a terminal, StartProgram forks with two pipes, and
 * FinishProgram reads both to their end before it reaps the process. On a pseudo-terminal,
 * RunOnTerminal plays steps that each wait for a text before they type or signal, then drains the
 * output, reads the echo mode and reaps. Output is drained before the wait because a program
 * blocked on a full pipe would not end.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace {

constexpr int kStepTimeoutMs = 15000;
// 524288 - 16 = 524272 bytes; the comparison is strict, so 524271 bytes is the largest module that
// passes.
constexpr long kMarkerSearchLimit = 0x80000 - 16;

// The pointers borrow the strings of argv, which must outlive them; execvp finds the end of the
// list by the null pointer.
std::vector<char*> ArgumentVector(const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  for (const std::string& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

int Finish(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // A program killed by a signal gives -1, which no real exit code (0 to 255) can be confused
  // with.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads what the terminal shows until the text appears, the program ends or the time runs out.
bool WaitFor(int master, std::string& shown, const std::string& text) {
  // Everything received so far is searched, so a text already shown at an earlier step matches at
  // once.
  while (shown.find(text) == std::string::npos) {
    pollfd fd{master, POLLIN, 0};
    // The 15 seconds start anew with each piece of output: they limit silence, not the whole step.
    if (poll(&fd, 1, kStepTimeoutMs) <= 0) return false;
    char buffer[1024];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return false;
    shown.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

RunResult RunProgram(const std::vector<std::string>& argv, const std::string& folder) {
  StartedProgram program = StartProgram(argv, folder);
  return FinishProgram(program);
}

StartedProgram StartProgram(const std::vector<std::string>& argv, const std::string& folder) {
  StartedProgram program;
  int outPipe[2];
  int errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return program;
  const pid_t pid = fork();
  if (pid == 0) {
    // A session of its own has no controlling terminal, so /dev/tty cannot be opened.
    setsid();
    const int nullInput = open("/dev/null", O_RDONLY);
    dup2(nullInput, 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(outPipe[0]);
    close(errPipe[0]);
    // _exit skips the exit handlers and unflushed buffers copied from the test process. 126 tells
    // a folder that could not be entered from 127, a program that could not be started.
    if (chdir(folder.c_str()) != 0) _exit(126);
    std::vector<char*> arguments = ArgumentVector(argv);
    execvp(arguments[0], arguments.data());
    _exit(127);
  }
  // While the parent held these write ends open, ReadAll would never see the end of the pipes.
  close(outPipe[1]);
  close(errPipe[1]);
  program.pid = pid;
  program.outPipe = outPipe[0];
  program.errPipe = errPipe[0];
  return program;
}

RunResult FinishProgram(StartedProgram& program) {
  RunResult result;
  if (program.pid < 0) return result;
  // Errors are few lines, so reading stdout to its end first cannot fill the stderr pipe.
  result.out = ReadAll(program.outPipe);
  result.err = ReadAll(program.errPipe);
  close(program.outPipe);
  close(program.errPipe);
  result.exitCode = Finish(program.pid);
  // A second call then returns an empty result instead of waiting for a process already reaped.
  program.pid = -1;
  return result;
}

RunResult RunOnTerminal(const std::vector<std::string>& argv, const std::string& folder,
                        const std::vector<TerminalStep>& steps) {
  RunResult result;
  int master = -1;
  winsize size{};
  size.ws_row = kTerminalRows;
  size.ws_col = kTerminalColumns;
  // The child gets the terminal as its controlling terminal and as input, output and errors, so
  // both outputs arrive mixed in result.out.
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return result;
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    std::vector<char*> arguments = ArgumentVector(argv);
    execvp(arguments[0], arguments.data());
    _exit(127);
  }
  for (const TerminalStep& step : steps) {
    // WaitFor also fails when the terminal closes, so a program that ends early leaves the same
    // timeout text.
    if (!WaitFor(master, result.out, step.expect)) {
      result.out += "\n<timeout waiting for: " + step.expect + ">";
      kill(pid, SIGKILL);
      break;
    }
    termios mode;
    if (step.echoOn && tcgetattr(master, &mode) == 0) {
      mode.c_lflag |= ECHO;
      tcsetattr(master, TCSANOW, &mode);
    }
    if (step.signalNumber != 0) {
      kill(pid, step.signalNumber);
    } else if (write(master, step.send.data(), step.send.size()) < 0) {
      break;
    }
  }
  // The rest of the output; reading fails once the program has ended and the terminal is gone.
  for (;;) {
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, kStepTimeoutMs) <= 0) {
      // Still running: waiting for an answer the script does not give.
      result.out += "\n<timeout at the end>";
      kill(pid, SIGKILL);
      break;
    }
    char buffer[1024];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    result.out.append(buffer, static_cast<size_t>(n));
  }
  // The terminal's mode outlives the program while this side stays open: it is what the user's shell gets.
  termios mode;
  if (tcgetattr(master, &mode) == 0) result.echoAfter = (mode.c_lflag & ECHO) != 0;
  close(master);
  result.exitCode = Finish(pid);
  return result;
}

std::string ModulePath() {
  const char* given = getenv("QUZ_SFX");
  return given != nullptr && given[0] != 0 ? given : QUZ_SFX_PATH;
}

std::vector<std::string> ModuleCommand(const std::string& selfExtractor) {
  // The launcher is passed as one argument, not split at spaces; an empty variable counts as
  // unset.
  const char* launcher = getenv("QUZ_SFX_LAUNCHER");
  if (launcher == nullptr || launcher[0] == 0) return {selfExtractor};
  return {launcher, selfExtractor};
}

bool MakeSelfExtractor(const std::string& path, const std::vector<uint8_t>& archive) {
  std::ifstream module(ModulePath(), std::ios::binary);
  std::ofstream out(path, std::ios::binary);
  if (!module || !out) return false;
  out << module.rdbuf();
  out.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
  // Closing flushes, so the check below also covers data still in the buffer.
  out.close();
  return out && chmod(path.c_str(), 0755) == 0;
}

bool MakeSelfExtractorFromFile(const std::string& path, const std::string& archivePath) {
  std::ifstream in(archivePath, std::ios::binary);
  if (!in) return false;
  std::vector<uint8_t> archive((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return MakeSelfExtractor(path, archive);
}

bool ModuleIsSmallEnough() {
  struct stat info;
  return stat(ModulePath().c_str(), &info) == 0 && info.st_size < kMarkerSearchLimit;
}
