// The steps of a run that every front end shares: reading the archive comment at the start, extracting the
// module's own archive in the Install action, and the exit code at the end.
#pragma once

#include <stdint.h>

#include "platform/messages.h"

// Reads the comment of the archive appended to sfxSettings.moduleName into sfxSettings.comment (followed by one
// zero byte) and commentLength. Errors met on the way are logged by the engine; the exit code is reset first.
void ReadArchiveComment();

// Extracts the archive of sfxSettings.moduleName into the current directory with every entry, asking before
// replacing files. The exit code is reset first and holds the result afterwards, a failed Presetup program's
// code kept.
// The files that came out whole and their bytes go to files and bytes when given.
void ExtractModuleArchive(uint32_t* files = nullptr, int64_t* bytes = nullptr);

// The message that ends a run with errors: chosen by the exit code.
MessageId ResultMessage(int exitCode);

// The end of the exit sequence: wipes the typed password, frees the comment, records a pending cancel as the
// exit code when nothing else was recorded (an error line that left the code at 0 records a warning), and marks
// the run as closing. Returns the process exit code.
int FinishRun();
