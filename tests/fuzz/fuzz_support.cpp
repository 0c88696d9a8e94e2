#include "fuzz_support.h"

#include <setjmp.h>
#include <stdlib.h>

#include "platform/process.h"
#include "platform/ui_calls.h"
#include "unpack/filter_step_budget.h"

namespace {

jmp_buf* activeGuard = nullptr;

}  // namespace

// The engine's only way out besides returning: inside a guarded run it jumps back to the guard. Open files
// were closed by the stop before this is called.
void EndProcess(int) {
  if (activeGuard != nullptr) longjmp(*activeGuard, 1);
  abort();
}

bool RunGuarded(void (*body)(void* context), void* context) {
  jmp_buf here;
  activeGuard = &here;
  const bool returned = setjmp(here) == 0;
  if (returned) body(context);
  activeGuard = nullptr;
  return returned;
}

void LimitFilterSteps(int64_t steps) {
  filterStepBudget.Restart();
  filterStepBudget.Spend(static_cast<int32_t>(kFilterStepAllowance - steps));
}

// The silent front end: no questions answered, nothing shown, nothing cancelled.
bool FileProgress(const char*, bool, const char16_t*) { return true; }
void ShowProgress(long long, long long) {}
bool AskPassword(int, const char*, char* password, int size) {
  if (size > 0) password[0] = 0;
  return false;
}
void AskReplace(char*, char*, long long, unsigned) {}
int AskNextVolume(char*) { return 0; }
bool AskRetryWrite(const char*) { return false; }
void LogLine(const char*, ...) {}
void LogError(const char*, ...) {}
void LogErrorAlways(const char*, ...) {}
void PumpOneMessage() {}
void WindDown() {}
