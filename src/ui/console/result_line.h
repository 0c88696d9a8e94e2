// The line that ends a test or an extraction: what was done, what was kept, how many errors.
#pragma once

#include <stdint.h>

// "Extracted 3 files, 60 bytes, 1 existing file kept, no errors" on stdout (stderr when stdout carries data);
// the kept files and errors come from the run's counts.
// With a destination, "into DESTINATION" follows the size.
void ConsolePrintResult(const char* verb, uint32_t files, int64_t bytes, const char* destination = nullptr);
