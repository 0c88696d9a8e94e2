// The message log of the terminal: plain lines on stdout, error lines on stderr. Plain lines are left out in
// silent and quiet runs; error lines are always written and counted. While a cancel is pending nothing is
// reported but the always-shown form, and a message whose text is empty (an id without text) is neither written
// nor counted.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/run_state.h"
#include "platform/ui_calls.h"
#include "ui/console/console_output.h"
#include "ui/console/console_settings.h"
#include "ui/front_end_state.h"

namespace {

// Error lines held back while a step runs whose outcome decides whether they are worth showing.
bool holding;
char* held;
size_t heldLength;
int errorCountBeforeHold;

void Hold(const char* line) {
  const size_t length = strlen(line);
  char* grown = static_cast<char*>(realloc(held, heldLength + length + 2));
  if (grown == nullptr) return;
  memcpy(grown + heldLength, line, length);
  grown[heldLength + length] = '\n';
  grown[heldLength + length + 1] = 0;
  held = grown;
  heldLength += length + 1;
}

void Write(const char* format, va_list args, bool error, bool always) {
  if (!always && runState.stopRequest != 0) return;
  char line[1024];
  vsnprintf(line, sizeof line, format, args);
  if (line[0] == 0) return;
  if (error && holding) {
    ++runState.errorCount;
    Hold(line);
    return;
  }
  if (error) {
    ++runState.errorCount;
  } else if (frontEnd.silentMode != 0 || consoleSettings.quiet || consoleSettings.checking) {
    return;
  }
  ConsoleWriteLine(line, error);
}

}  // namespace

void LogLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Write(format, args, false, false);
  va_end(args);
}

void LogError(const char* format, ...) {
  // A missing format only counts the error: the caller has shown it in some other way.
  if (format == nullptr) {
    ++runState.errorCount;
    return;
  }
  va_list args;
  va_start(args, format);
  Write(format, args, true, false);
  va_end(args);
}

void LogErrorAlways(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Write(format, args, true, true);
  va_end(args);
}

void ConsoleHoldErrors() {
  holding = true;
  errorCountBeforeHold = runState.errorCount;
}

void ConsoleReleaseErrors(bool show) {
  if (!holding) return;
  holding = false;
  if (held != nullptr && show) {
    for (char* line = held; *line != 0;) {
      char* end = strchr(line, '\n');
      *end = 0;
      ConsoleWriteLine(line, true);
      line = end + 1;
    }
  }
  if (!show) runState.errorCount = errorCountBeforeHold;
  free(held);
  held = nullptr;
  heldLength = 0;
}
