// The space left on the file system that holds a folder.
#pragma once

#include <stdint.h>

// The bytes an unprivileged user may still write on the file system of the folder, or of the nearest folder
// above it that exists (the folder may not be made yet); false when the system cannot say.
bool FreeSpaceAt(const char* folder, int64_t* bytes);
