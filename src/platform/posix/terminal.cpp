#include "platform/terminal.h"

#include "platform/cancel_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kCancelCheckMs = 100;

// The mode to put back when a signal ends the process while echo is off.
termios savedMode;
volatile sig_atomic_t savedTerminal = -1;

// A shell that stopped the program (Ctrl-Z) puts its own mode back, echo on, and leaves it so on fg: the hidden
// answer is hidden again and the question shown anew. True when echo had come back.
bool HideAgain(int tty, const char* prompt) {
  termios mode;
  if (tcgetattr(tty, &mode) != 0 || (mode.c_lflag & ECHO) == 0) return false;
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  tcsetattr(tty, TCSANOW, &mode);
  return write(tty, "\n", 1) >= 0 && write(tty, prompt, strlen(prompt)) >= 0;
}

}  // namespace

void TerminalRestoreFromSignal() {
  const int tty = savedTerminal;
  if (tty >= 0) tcsetattr(tty, TCSANOW, &savedMode);
}

TerminalReply TerminalAsk(const char* prompt, char* answer, int size, bool echo) {
  if (size <= 0) return TerminalReply::Ended;
  answer[0] = 0;
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return TerminalReply::NoTerminal;
  // Echo goes off before the prompt shows, and without flushing: an answer typed as soon as the prompt appears
  // is neither echoed nor thrown away.
  bool restore = false;
  if (!echo && tcgetattr(tty, &savedMode) == 0) {
    termios quiet = savedMode;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    savedTerminal = tty;
    restore = tcsetattr(tty, TCSANOW, &quiet) == 0;
    if (!restore) savedTerminal = -1;
  }
  TerminalReply reply = TerminalReply::Ended;
  if (write(tty, prompt, strlen(prompt)) >= 0) {
    int length = 0;
    char c;
    for (;;) {
      // A signal that lands between two checks and the read would not interrupt the read: the wait is cut
      // into short polls so that it is seen anyway.
      if (CancelSignalSeen()) {
        reply = TerminalReply::Interrupted;
        break;
      }
      if (restore) HideAgain(tty, prompt);
      pollfd ready{tty, POLLIN, 0};
      const int polled = poll(&ready, 1, kCancelCheckMs);
      if (polled == 0 || (polled < 0 && errno == EINTR)) continue;
      const ssize_t got = read(tty, &c, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got != 1) break;
      if (c == '\n' || c == '\r') {
        reply = TerminalReply::Answered;
        break;
      }
      if (length < size - 1) answer[length++] = c;
    }
    answer[length] = 0;
  }
  if (restore) {
    tcsetattr(tty, TCSANOW, &savedMode);
    savedTerminal = -1;
  }
  // The typed line end was not echoed, or the wait ended inside the line: the next output starts on a new line.
  if (restore || reply != TerminalReply::Answered) {
    if (write(tty, "\n", 1) < 0 && reply == TerminalReply::Answered) reply = TerminalReply::Ended;
  }
  close(tty);
  return reply;
}

namespace {
// Asked once: the progress line asks at every step, and nothing in this program moves its standard error. A
// plain variable rather than a function-local static, whose guarded start would link the C++ runtime's
// exception support into the module.
int stderrIsTerminal = -1;
}  // namespace

bool StderrIsTerminal() {
  if (stderrIsTerminal < 0) stderrIsTerminal = isatty(2) != 0 ? 1 : 0;
  return stderrIsTerminal != 0;
}

char UserPathSeparator() { return '/'; }
