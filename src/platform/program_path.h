// Where the running program's own file is, so that files shipped beside it can be found.
#pragma once

#include <stddef.h>

// The program file's path as the system gives it; false when it cannot be found or does not fit.
bool OwnProgramPath(char* path, size_t size);
