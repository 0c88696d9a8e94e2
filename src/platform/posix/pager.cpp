#include "platform/pager.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/os_calls.h"
#include "platform/posix/pager_launch.h"
#include "platform/program_launch.h"
#include "platform/system_folders.h"

namespace {

constexpr int kDefaultRows = 24;
constexpr int kDefaultColumns = 80;

// The text in an unlinked temporary file, read from its start: the pager reads it at its own pace (and may go
// back), while this process only waits, so a pager stopped with Ctrl-Z or left early needs nothing more.
int TextAsFile(const char* text) {
  char path[4096];
  if (!SystemTempFolder(path, sizeof path - 16)) return -1;
  strcat(path, "QuzPageXXXXXX");
  const int fd = mkstemp(path);
  if (fd < 0) return -1;
  unlink(path);
  int32_t written;
  if (!OsWriteFile(fd, text, static_cast<int32_t>(strlen(text)), &written) || lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

TerminalSize GetTerminalSize() {
  const int tty = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return {0, 0};
  winsize size{};
  const bool known = ioctl(tty, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0;
  close(tty);
  if (!known) return {kDefaultRows, kDefaultColumns};
  return {size.ws_row, size.ws_col};
}

PagerEnd ShowInPager(const char* text) {
  const char* pager = getenv("PAGER");
  if (pager != nullptr && pager[0] == 0) pager = nullptr;
  const int input = TextAsFile(text);
  if (input < 0) return PagerEnd::NoPager;
  ProcessHandle process = nullptr;
  const bool started = StartPager(pager, input, &process);
  close(input);
  if (!started) return PagerEnd::NoPager;
  const ProgramEnd end = WaitForProcess(process);
  if (end.kind == ProgramEnd::Cancelled) return PagerEnd::Interrupted;
  // A pager that failed (not found, or ended with an error) may have shown nothing: the text is paged here.
  if (end.kind == ProgramEnd::Exited && end.code != 0) return PagerEnd::NoPager;
  return PagerEnd::Shown;
}
