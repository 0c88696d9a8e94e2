/*
 * Lets long work be interrupted: once more than 100 ticks have passed since its first call, each
 * call checks for a stop request, then pumps one message.
 */
#include "extract/wait_hook.h"

#include "app/sfx_settings.h"
#include "extract/error_reporter.h"
#include "platform/clock.h"
#include "ui/ui_calls.h"

void WaitHook() {
  static bool started;
  static uint32_t firstTick;
  if (!started) {
    started = true;
    firstTick = TickCount();
  }
  if (TickCount() - firstTick <= 100) return;
  if (sfxSettings.stopRequest != 0) {
    errorReporter.MergeCode(ExitCode::Cancelled);
    errorReporter.Stop(ExitCode::Cancelled);
  }
  PumpOneMessage();
}
