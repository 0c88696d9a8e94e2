#include "ui/console/result_line.h"

#include <inttypes.h>
#include <stdio.h>

#include "platform/error_reporter.h"
#include "platform/run_state.h"
#include "ui/console/console_output.h"
#include "ui/console/console_settings.h"
#include "ui/console/display_text.h"

namespace {

const char* Plural(int64_t count) { return count == 1 ? "" : "s"; }

}  // namespace

void ConsolePrintResult(const char* verb, uint32_t files, int64_t bytes, const char* destination) {
  ConsoleEraseProgress();
  FILE* stream = consoleSettings.linesToStderr ? stderr : stdout;
  fprintf(stream, "%s %" PRIu32 " file%s, %" PRId64 " byte%s", verb, files, Plural(files), bytes, Plural(bytes));
  if (destination != nullptr) {
    char shown[2048];
    MakeDisplayText(destination, shown, sizeof shown, false);
    fprintf(stream, " into %s", shown);
  }
  const int kept = consoleSettings.keptFiles;
  if (kept > 0) fprintf(stream, ", %d existing file%s kept", kept, Plural(kept));
  const int errors = runState.errorCount;
  if (errors > 0) {
    fprintf(stream, ", %d error%s\n", errors, Plural(errors));
  } else if (errorReporter.exitCode == 0) {
    fputs(", no errors\n", stream);
  } else {
    // A warning without an error line (a file kept in a silent run, nothing to extract): the line above or the
    // counts say what it was, and "no errors" would read as success.
    fputs("\n", stream);
  }
  fflush(stream);
}
