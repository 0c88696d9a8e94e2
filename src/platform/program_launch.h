// Starting the programs an installation script names, and waiting for them. On Windows the shell starts the file
// (a program, or a document with its associated program, or an .inf with the verb "Install"); on POSIX the file
// with its parameters runs through /bin/sh -c in the current directory. Started programs inherit the environment.
#pragma once

#include <stddef.h>

using ProcessHandle = void*;

// Starts the file with the parameters (may be null or empty) and the verb (null for the default). With showErrors
// the system may show its own error dialog. *process is the started process, or null when the system gives none.
bool StartProgram(const char* file, const char* parameters, const char* verb, bool showErrors,
                  ProcessHandle* process);
// Waits until the process is ready for input, at most the given time (Windows; POSIX returns at once).
void WaitUntilIdle(ProcessHandle process, int milliseconds);
// How a waited-for program ended.
struct ProgramEnd {
  enum Kind { Exited, Killed, Cancelled } kind;
  // Exited: the exit code. Killed: the signal that ended it. Cancelled: the cancel signal this process got
  // while waiting, which was passed on to the program.
  int code;
};
// Waits until the process has ended, dropping this process's pending window messages meanwhile. On POSIX a
// cancel signal (Ctrl-C, SIGTERM, SIGHUP) ends the wait at once: the program gets the same signal, has a
// moment to end, and the wait answers Cancelled.
ProgramEnd WaitForProcess(ProcessHandle process);
// Whether every program is run in the foreground and waited for, its failure reported (POSIX: programs share
// the installer's terminal, so the installer neither goes on nor ends while one runs). On Windows only a
// Presetup and a TempMode Setup are waited for, and failures are silent.
bool WaitsForEveryProgram();
// Expands %NAME% forms in a program's parameters for the system's command line: on POSIX each value is quoted
// for the shell where it lands (outside quotes, in '...' or in "..."), so that it is only ever data; on
// Windows the values are put as they are. False when the result does not fit.
bool ExpandProgramParameters(const char* source, char* destination, size_t size);
void CloseProcess(ProcessHandle process);
void PauseMilliseconds(int milliseconds);
// Whether a "/" in a command starts its parameters (Windows switches). On POSIX "/" separates folders.
bool SlashStartsParameters();
// Whether the file is opened through an association rather than run as a program, in which case the system may
// give no process to wait for and a pause lets the opening program start (Windows: any file but an .exe).
bool OpensThroughAssociation(const char* file);
// Hides a shown window and answers whether it did; ShowHiddenWindow shows it again.
bool HideShownWindow(void* window);
void ShowHiddenWindow(void* window);
