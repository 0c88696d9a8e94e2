// Strings inside the JSON lines of a listing.
#pragma once

#include <stdio.h>

// Writes text as a JSON string, quotes included: quote and backslash escaped, control characters as \u00XX,
// bytes of 0x80 and above passed as they are (names are UTF-8).
void WriteJsonString(FILE* stream, const char* text);
