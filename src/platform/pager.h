// A long text shown on the user's terminal before a question (the POSIX module's licence): through the user's
// pager, as other terminal programs do. The text must already be safe to display.
#pragma once

struct TerminalSize {
  int rows;  // 0 when there is no terminal
  int columns;
};
// The size of the controlling terminal; one that reports no size is taken as 24 rows of 80 columns.
TerminalSize GetTerminalSize();

enum class PagerEnd {
  Shown,        // the pager ran and has ended
  NoPager,      // none ran to a good end: no terminal, no temporary file, or it ended with an error (the shell
                // found no such program, or the pager failed and may have shown nothing)
  Interrupted,  // a cancel signal arrived; the pager got it too
};
// Runs $PAGER through the shell, or `less` when PAGER is unset or empty, in the terminal's foreground with the
// text as its input, and waits until the user leaves it.
PagerEnd ShowInPager(const char* text);
