// The command line of the elevated copy that the module starts when the destination is not writable.
#pragma once

#include <stddef.h>

// "-el -s2 "-dDEST" "-spPARAMETERS"" with every value quoted whole. Double quotes are dropped from the values:
// the tokenizer drops them anyway and no folder name holds one, and a quote could end the value early and let
// the rest be read as switches. The password is never put here: any process of the session can read a command
// line, so the copy asks for it itself. False when the result does not fit (out is then empty).
bool BuildElevationParameters(const char* destination, const char* setupParameters, char* out, size_t size);
