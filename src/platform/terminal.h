// The user's terminal, for the console front end's questions and its progress line.
#pragma once

enum class TerminalReply {
  Answered,     // a line was read (it may be empty)
  Ended,        // the input ended (Ctrl-D) or could not be read
  Interrupted,  // a cancel signal arrived while waiting
  NoTerminal,   // there is no terminal to ask on
};

// Writes the prompt to the terminal and reads one line without its line end; echo off for passwords. Whatever
// ends the wait, the terminal is left in the mode it had before.
TerminalReply TerminalAsk(const char* prompt, char* answer, int size, bool echo);
// Puts back the terminal mode that a question changed, if one is waiting; safe to call from a signal handler.
void TerminalRestoreFromSignal();
// Whether the standard error stream is a terminal (the progress line is drawn only then).
bool StderrIsTerminal();
// The separator that users of this system write between folder names.
char UserPathSeparator();
