/*
 * Runs Windows programs under wine for the GUI tests and builds the self-extractors they open.
 * Spawn and WaitBounded carry the process work: the first forks a child into its own session, the
 * second polls it and kills its group when the limit passes. WineProgram splits that pair into
 * Start and Wait, while Drive does both in one call and collects the output through temporary
 * files. The environment variables are read again at each use, so nothing is cached between calls.
 */
#include "wine_session.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace {

constexpr int kDriverLimitMs = 120000;

// An unset variable and an empty one look the same to callers, which test only empty().
std::string Environment(const char* name) {
  const char* value = getenv(name);
  return value != nullptr ? value : "";
}

std::string WindowsBuild() { return Environment("QUZ_WIN64_DIR"); }

std::string WineCommand() {
  const std::string wine = Environment("WINE");
  return wine.empty() ? "/usr/bin/wine" : wine;
}

// The pointers borrow from argv, which must stay alive and unchanged until execv. The closing null
// ends the list for it.
std::vector<char*> ArgumentVector(const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  for (const std::string& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Starts the program in a session of its own, so that it can be ended with everything it started.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& folder, int outFd, int errFd) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // The child's pid becomes its group id as well, which is what lets WaitBounded signal -pid.
  setsid();
  const int nullInput = open("/dev/null", O_RDONLY);
  dup2(nullInput, 0);
  const int nullOutput = open("/dev/null", O_WRONLY);
  dup2(outFd >= 0 ? outFd : nullOutput, 1);
  dup2(errFd >= 0 ? errFd : nullOutput, 2);
  // _exit skips the exit handlers and stdio buffers copied from the test process. The parent sees
  // 126 or 127 as an ordinary exit code.
  if (chdir(folder.c_str()) != 0) _exit(126);
  std::vector<char*> arguments = ArgumentVector(argv);
  execv(arguments[0], arguments.data());
  _exit(127);
}

// The exit code, or -1 after ms (the process group is then killed).
int WaitBounded(pid_t pid, int ms) {
  // Counts the pauses, not the clock. With ms = 50 it polls at 0, 20, 40 and 60, then kills; with
  // ms = 0 it polls once.
  for (int waited = 0;; waited += 20) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    // Death by a signal gives -1 too, just like a timeout.
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0) return -1;
    if (waited >= ms) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    const timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

std::string WindowsPath(const std::string& path) {
  // "/tmp/a.txt" becomes "Z:\tmp\a.txt". The path must be absolute, or the result is relative to
  // the drive's current folder.
  std::string result = "Z:" + path;
  for (char& c : result) {
    if (c == '/') c = '\\';
  }
  return result;
}

bool MakeWindowsSelfExtractor(const std::string& path, const std::vector<uint8_t>& archive,
                              const ModuleBranding* branding) {
  std::ifstream file(WindowsBuild() + "/quzsfx.exe", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::string error;
  // Branding comes before the archive is appended, so BrandModule sees the module's bytes alone.
  if (!file || (branding != nullptr && !BrandModule(bytes, *branding, error))) return false;
  bytes.insert(bytes.end(), archive.begin(), archive.end());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the last bytes, so a late write error still shows in the returned state.
  out.close();
  return static_cast<bool>(out);
}

std::string MissingGuiSetup() {
  struct stat info;
  if (WindowsBuild().empty()) return "QUZ_WIN64_DIR is not set (run the GUI tests through scripts/gui-tests.sh)";
  if (stat((WindowsBuild() + "/quzsfx.exe").c_str(), &info) != 0) return "no quzsfx.exe in " + WindowsBuild();
  if (stat((WindowsBuild() + "/quzgui.exe").c_str(), &info) != 0) return "no quzgui.exe in " + WindowsBuild();
  if (Environment("DISPLAY").empty()) return "DISPLAY is not set";
  if (stat(WineCommand().c_str(), &info) != 0) return "wine is not installed";
  return "";
}

WineProgram::~WineProgram() {
  if (pid_ > 0) WaitBounded(pid_, 0);
}

bool WineProgram::Start(const std::vector<std::string>& argv, const std::string& folder) {
  std::vector<std::string> full = {WineCommand()};
  full.insert(full.end(), argv.begin(), argv.end());
  // Success means only that the fork worked; if wine cannot be executed, Wait returns 127.
  pid_ = Spawn(full, folder, -1, -1);
  return pid_ > 0;
}

int WineProgram::Wait(int ms) {
  if (pid_ <= 0) return -1;
  const int code = WaitBounded(pid_, ms);
  // The pid has been reaped and may be reused, so the destructor must not signal it.
  pid_ = -1;
  return code;
}

DriverResult Drive(const std::vector<std::string>& commands) {
  DriverResult result;
  char outName[] = "/tmp/quzgui-out.XXXXXX";
  char errName[] = "/tmp/quzgui-err.XXXXXX";
  // mkstemp fills in the X's in place, so the arrays name the real files for reading and unlinking
  // below. Unlike a pipe, a file cannot fill up and block the driver while this process waits.
  const int outFd = mkstemp(outName);
  const int errFd = mkstemp(errName);
  std::vector<std::string> argv = {WineCommand(), WindowsBuild() + "/quzgui.exe"};
  argv.insert(argv.end(), commands.begin(), commands.end());
  const pid_t pid = Spawn(argv, "/", outFd, errFd);
  const int code = WaitBounded(pid, kDriverLimitMs);
  close(outFd);
  close(errFd);
  result.out = ReadFile(outName);
  result.err = ReadFile(errName);
  unlink(outName);
  unlink(errName);
  result.ok = code == 0;
  return result;
}

void Screenshot(const std::string& name, const std::string& caption) {
  const std::string folder = Environment("QUZ_SHOTS_DIR");
  if (folder.empty()) return;
  const DriverResult place = Drive({"wait", caption, "5000", "rect"});
  long left = 0, top = 0, right = 0, bottom = 0;
  if (!place.ok || sscanf(place.out.c_str(), "%ld %ld %ld %ld", &left, &top, &right, &bottom) != 4) return;
  // Output "100 50 740 530" gives "640x480+100+50": width, height, then the left and top offsets.
  const std::string crop = std::to_string(right - left) + "x" + std::to_string(bottom - top) + "+" +
                           std::to_string(left) + "+" + std::to_string(top);
  const std::string target = folder + "/" + name + ".png";
  const pid_t pid = Spawn({"/usr/bin/import", "-window", "root", "-crop", crop, target}, "/", -1, -1);
  // The result is dropped, so a failed picture does not fail the test.
  WaitBounded(pid, 20000);
}
