// Running a script's Setup and Presetup programs.
#pragma once

// The command is the script's value as written: the program, optionally in double quotes, then its parameters.
// %NAME% forms are expanded after the two are told apart: in the program as they are, in the parameters as the
// system's command line needs (quoted for the shell on POSIX). The -sp switch replaces the parameters; the
// arguments given after "--" are appended to a Setup's. A Presetup runs only when its program exists (as
// written or with ".exe"). Nothing runs with --noexec or after a cancel.
//
// On POSIX every program runs in the foreground and is waited for; one that cannot start, ends with a non-zero
// code or is killed is reported by name and code and the run ends with ExitCode::ProgramFailed; a cancel signal
// meanwhile is passed on to it and ends the run at once as cancelled. On Windows a Presetup and a TempMode Setup
// are waited for, and failures are silent.
void LaunchProgram(const char* command, int length, bool presetup);
