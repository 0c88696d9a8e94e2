// What the terminal front end writes to stderr: log lines and the one progress line that they push aside.
#pragma once

// Writes one line; an error line is marked so that it stands out in a log. Erases the progress line first.
void ConsoleWriteLine(const char* text, bool error);
// Redraws the progress line (only when stderr is a terminal and the run is not silent).
void ConsoleDrawProgress(int percent);
// Erases the progress line, if one is shown.
void ConsoleEraseProgress();
// What a message box says on Windows: written to stderr even in silent runs.
void ConsoleShowMessage(const char* text);
// A first Ctrl-C asks the run to stop (the engine then ends it as cancelled, removing unfinished files); a
// second one ends the process at once.
void ConsoleCatchInterrupt();
