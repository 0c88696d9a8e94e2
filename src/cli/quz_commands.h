// The reading commands of quz. Each takes the whole argument vector (argv[1] is the command word) and returns
// the exit code; quz_main.cpp holds the table that maps command words to them.
#pragma once

// l: lists the entries (a table with a legend, or one JSON object per line).
int RunListCommand(int argc, char** argv);
// x with paths, e without paths, t test only, p data to standard output.
int RunExtractCommand(int argc, char** argv);

// The text that every command prints for a mistake in its arguments: the reason and where help is.
int UsageError(const char* word, const char* reason);
