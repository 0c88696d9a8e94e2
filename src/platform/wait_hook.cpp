/*
 * Turns a pending stop request into a cancelled end and otherwise lets one window message through,
 * doing neither until 100 ms after its first call.
 */
#include "platform/wait_hook.h"

#include "platform/clock.h"
#include "platform/error_reporter.h"
#include "platform/run_state.h"
#include "platform/ui_calls.h"

void WaitHook() {
  static bool started;
  static uint32_t firstTick;
  if (!started) {
    started = true;
    firstTick = TickCount();
  }
  // The unsigned difference stays right even when the tick count wraps between the two readings.
  if (TickCount() - firstTick <= 100) return;
  if (runState.stopRequest != 0) {
    errorReporter.MergeCode(ExitCode::Cancelled);
    errorReporter.Stop(ExitCode::Cancelled);
  }
  PumpOneMessage();
}
