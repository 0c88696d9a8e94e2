#include "platform/cancel_signals.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "platform/terminal.h"

namespace {

int* volatile cancelRequest;
volatile sig_atomic_t signalsSeen;
volatile sig_atomic_t firstSignal;

void OnCancelSignal(int signalNumber) {
  const sig_atomic_t seen = signalsSeen;
  signalsSeen = seen + 1;
  if (seen == 0) firstSignal = signalNumber;
  if (seen == 0 && cancelRequest != nullptr) {
    *cancelRequest = 1;
    return;
  }
  TerminalRestoreFromSignal();
  static const char kText[] = "\nCancelled\n";
  if (write(STDERR_FILENO, kText, sizeof kText - 1) < 0) {
    // Nothing more can be done about a lost line at this point.
  }
  _exit(255);
}

}  // namespace

bool CancelSignalSeen() { return signalsSeen != 0; }

int CancelSignalNumber() { return firstSignal != 0 ? static_cast<int>(firstSignal) : SIGTERM; }

void CatchCancelSignals(int* request) {
  cancelRequest = request;
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = OnCancelSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a read from the terminal must return, so that a question is cancelled at once.
  action.sa_flags = 0;
  const int signalNumbers[] = {SIGINT, SIGTERM, SIGHUP};
  for (const int signalNumber : signalNumbers) {
    struct sigaction previous;
    // A signal ignored by whoever started the process (nohup, a background job) stays ignored.
    if (sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    sigaction(signalNumber, &action, nullptr);
  }
}
