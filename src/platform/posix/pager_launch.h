// Starting the pager, beside the programs an installation script names (it shares their terminal handling).
#pragma once

#include "platform/program_launch.h"

// Starts the shell command, or `less` when it is null, in its own process group in the terminal's foreground,
// with input as its standard input and the terminal as its standard output. False when it cannot be started or
// there is no terminal.
bool StartPager(const char* shellCommand, int input, ProcessHandle* process);
