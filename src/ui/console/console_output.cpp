#include "ui/console/console_output.h"

#include <signal.h>
#include <stdio.h>

#include "app/sfx_settings.h"
#include "platform/terminal.h"

namespace {

bool progressShown;
int progressPercent = -1;

void OnInterrupt(int) {
  sfxSettings.stopRequest = 1;
  signal(SIGINT, SIG_DFL);
}

}  // namespace

void ConsoleEraseProgress() {
  if (!progressShown) return;
  fputs("\r     \r", stderr);
  progressShown = false;
  progressPercent = -1;
}

void ConsoleWriteLine(const char* text, bool error) {
  ConsoleEraseProgress();
  fprintf(stderr, "%s%s\n", error ? "Error: " : "", text);
  fflush(stderr);
}

void ConsoleShowMessage(const char* text) {
  ConsoleEraseProgress();
  fprintf(stderr, "%s\n", text);
  fflush(stderr);
}

void ConsoleDrawProgress(int percent) {
  if (sfxSettings.silentMode != 0 || !StderrIsTerminal()) return;
  if (progressShown && percent == progressPercent) return;
  fprintf(stderr, "\r%3d%%", percent);
  fflush(stderr);
  progressShown = true;
  progressPercent = percent;
}

void ConsoleCatchInterrupt() { signal(SIGINT, OnInterrupt); }
