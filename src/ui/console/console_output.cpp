/*
 * Writes lines, messages and progress to the terminal without mixing them on one row.
 * ConsoleDrawProgress records what it has drawn in progressShown and progressPercent, and the text
 * writers call ConsoleEraseProgress first, which clears the row and that record.
 */
#include "ui/console/console_output.h"

#include <stdio.h>

#include "platform/cancel_signals.h"
#include "platform/run_state.h"
#include "platform/terminal.h"
#include "ui/console/console_settings.h"
#include "ui/console/display_text.h"
#include "ui/front_end_state.h"

ConsoleSettings consoleSettings;

namespace {

bool progressShown;
int progressPercent = -1;
bool cancelReported;

}  // namespace

void ConsoleEraseProgress() {
  if (!progressShown) return;
  // Five blanks cover the four characters of a percentage such as 42 with its padding and sign;
  // the second return goes back to the margin.
  fputs("\r     \r", stderr);
  fflush(stderr);
  progressShown = false;
  progressPercent = -1;
}

void ConsoleWriteLine(const char* text, bool error) {
  ConsoleEraseProgress();
  char shown[2048];
  MakeDisplayText(text, shown, sizeof shown, false);
  FILE* stream = (error || consoleSettings.linesToStderr) ? stderr : stdout;
  fprintf(stream, "%s%s\n", error ? "Error: " : "", shown);
  fflush(stream);
}

void ConsoleShowMessage(const char* text) {
  ConsoleEraseProgress();
  char shown[2048];
  MakeDisplayText(text, shown, sizeof shown, true);
  // Waiting stdout lines go out first, which keeps the order where both streams share a terminal.
  fflush(stdout);
  fprintf(stderr, "%s\n", shown);
  fflush(stderr);
}

void ConsoleDrawProgress(int percent) {
  if (frontEnd.silentMode != 0 || consoleSettings.quiet || !StderrIsTerminal()) return;
  // An unchanged percentage is skipped only while it is still on screen; after an erase it is
  // drawn again.
  if (progressShown && percent == progressPercent) return;
  // Lines on stdout may share the terminal: they must reach it before the progress line is drawn after them.
  fflush(stdout);
  fprintf(stderr, "\r%3d%%", percent);
  fflush(stderr);
  progressShown = true;
  progressPercent = percent;
}

void ConsoleCatchInterrupt() { CatchCancelSignals(&runState.stopRequest); }

void ConsoleReportCancel() {
  // WindDown and ConsoleFinish can both report the same cancel.
  if (cancelReported) return;
  cancelReported = true;
  ConsoleShowMessage("Cancelled");
}

void ConsoleFinish(int exitCode) {
  ConsoleEraseProgress();
  if (exitCode == 255) ConsoleReportCancel();
  fflush(stdout);
}
