/*
 * Flushes both output streams before _exit, which skips that, and ignores SIGXFSZ.
 */
#include "platform/process.h"

#include <signal.h>
#include <stdio.h>
#include <unistd.h>

void EndProcess(int code) {
  fflush(stdout);
  fflush(stderr);
  _exit(code);
}

void TreatFileSizeLimitAsWriteError() { signal(SIGXFSZ, SIG_IGN); }
