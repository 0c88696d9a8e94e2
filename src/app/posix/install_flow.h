// The installation once the questions are answered: the archive checked whole, the destination made and
// entered (asked for again on a terminal when it cannot be), the space it needs, the actions around the
// extraction, and the one line that says what was installed where.
#pragma once

#include <stddef.h>

// The destination holds size bytes and may be replaced by one typed on the terminal. The exit code is merged
// into errorReporter.
void RunInstallation(char* destination, size_t size);
