/*
 * The first cancel signal sets the caller's request flag so that the run can end in order; a
 * second of either kind, or one with no flag registered, ends the process at once with 255.
 */
#include "platform/cancel_signals.h"

#include <signal.h>
#include <stdlib.h>

#include "platform/terminal.h"

namespace {

int* volatile cancelRequest;
volatile sig_atomic_t signalsSeen;

void OnCancelSignal(int signalNumber) {
  const sig_atomic_t seen = signalsSeen;
  signalsSeen = seen + 1;
  if (seen == 0 && cancelRequest != nullptr) {
    *cancelRequest = 1;
    // The C runtime puts back the default action before calling a handler, so without this a
    // repeat of the signal would not come here.
    signal(signalNumber, OnCancelSignal);
    return;
  }
  _exit(255);
}

}  // namespace

bool CancelSignalSeen() { return signalsSeen != 0; }

int CancelSignalNumber() { return SIGINT; }

void CatchCancelSignals(int* request) {
  cancelRequest = request;
  signal(SIGINT, OnCancelSignal);
  signal(SIGTERM, OnCancelSignal);
}
