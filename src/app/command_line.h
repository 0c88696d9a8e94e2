// The command line: its switches go into sfxSettings; on POSIX the argument vector is first joined back into the
// one string that the Windows build receives from the system.
#pragma once

#include "platform/grow_array.h"

// Reads the switches (-d, -el, -p, -s, -s1, -s2, -sp, also with "/") into sfxSettings. The first token, the
// program path, is never a switch; anything unknown is ignored. A -d without a value takes the next token as its
// value unless that starts with "-" or "/"; /?, -? and --help set helpRequested.
void ParseCommandLine(const char* commandLine);

// argv joined with single spaces; an argument that holds a space or a tab, or nothing at all, is wrapped in
// double quotes so that the tokenizer reads it back as one token. The result is terminated.
void JoinArguments(int argc, char** argv, GrowArray<char>& commandLine);
