// Running a script's Setup and Presetup programs.
#pragma once

// The command is the program, optionally in double quotes, then its parameters; it is modified in place. The -sp
// switch replaces the parameters. A Presetup runs only when its program exists (as written or with ".exe") and is
// always waited for; a Setup is waited for in TempMode, so that the folder outlives it. Failures are silent.
void LaunchProgram(char* command, bool presetup);
