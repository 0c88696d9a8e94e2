// The signals that ask a run to stop: on POSIX SIGINT (Ctrl-C), SIGTERM and SIGHUP, on Windows Ctrl-C.
#pragma once

// The first signal sets *request to 1 and interrupts a wait for a terminal answer; the run then ends as
// cancelled, removing unfinished output. A second signal ends the process at once with code 255 after the
// terminal mode is put back.
void CatchCancelSignals(int* request);
// Whether a cancel signal has arrived since CatchCancelSignals.
bool CancelSignalSeen();
// The first cancel signal that arrived (SIGTERM when none did), to pass on to a program that runs meanwhile.
int CancelSignalNumber();
