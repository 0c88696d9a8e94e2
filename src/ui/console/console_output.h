// What the terminal front end writes: log lines, messages, and the one progress line on stderr that they push
// aside. Every text passes through MakeDisplayText first.
#pragma once

// One log line: a plain one on stdout (stderr when stdout carries data), an error line marked "Error: " on
// stderr. Erases the progress line first.
void ConsoleWriteLine(const char* text, bool error);
// Redraws the progress line (only when stderr is a terminal and the run is neither silent nor quiet).
void ConsoleDrawProgress(int percent);
// Erases the progress line, if one is shown, so that what follows starts at the left margin.
void ConsoleEraseProgress();
// What a message box says on Windows: written to stderr even in silent runs; line ends are kept.
void ConsoleShowMessage(const char* text);
// Ctrl-C, SIGTERM and SIGHUP ask the run to stop (the engine then ends it as cancelled, removing unfinished
// files); a second one ends the process at once.
void ConsoleCatchInterrupt();
// The line that says a run was cancelled, once.
void ConsoleReportCancel();
// Error lines are held back (still counted) from here on, until ConsoleReleaseErrors writes them (show) or drops
// them with their count: a step whose outcome says what its errors mean (a check run before an installation).
// A fatal end while they are held shows them.
void ConsoleHoldErrors();
void ConsoleReleaseErrors(bool show);
// The end of a run: the progress line goes, and a cancelled run (255) says so.
void ConsoleFinish(int exitCode);
