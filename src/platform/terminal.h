// The user's terminal, for the console front end's questions and its progress line. Without a terminal every
// question takes its Cancel or No answer.
#pragma once

// Writes the prompt to the terminal and reads one line without its line end; echo off for passwords.
// False when there is no terminal or the input ended.
bool TerminalAsk(const char* prompt, char* answer, int size, bool echo);
// Whether the standard error stream is a terminal (the progress line is drawn only then).
bool StderrIsTerminal();
