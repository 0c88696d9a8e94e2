// Ending the process: the only way out of a run besides returning from main.
#pragma once

[[noreturn]] void EndProcess(int code);

// Called first thing by the programs: a write past the user's file-size limit then fails like a write to a full
// disk (a write error, the unfinished file removed) instead of ending the process with nothing cleaned up.
void TreatFileSizeLimitAsWriteError();
