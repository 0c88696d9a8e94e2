#include "platform/terminal.h"

#include <fcntl.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

bool TerminalAsk(const char* prompt, char* answer, int size, bool echo) {
  if (size <= 0) return false;
  answer[0] = 0;
  int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return false;
  // Echo goes off before the prompt shows, and without flushing: an answer typed as soon as the prompt appears
  // is neither echoed nor thrown away.
  termios saved;
  bool restore = false;
  if (!echo && tcgetattr(tty, &saved) == 0) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    restore = tcsetattr(tty, TCSANOW, &quiet) == 0;
  }
  if (write(tty, prompt, strlen(prompt)) < 0) {
    if (restore) tcsetattr(tty, TCSANOW, &saved);
    close(tty);
    return false;
  }
  int length = 0;
  bool gotLine = false;
  char c;
  while (read(tty, &c, 1) == 1) {
    if (c == '\n' || c == '\r') {
      gotLine = true;
      break;
    }
    if (length < size - 1) answer[length++] = c;
  }
  answer[length] = 0;
  if (restore) {
    tcsetattr(tty, TCSANOW, &saved);
    if (write(tty, "\n", 1) < 0) gotLine = false;
  }
  close(tty);
  return gotLine;
}

bool StderrIsTerminal() { return isatty(2) != 0; }
