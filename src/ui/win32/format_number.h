// Sizes in the replace dialog: decimal digits in groups of three with the user's thousands separator.
#pragma once

// out holds at least 27 bytes, room for any 64-bit value with its separators.
void FormatNumber(long long number, char* out, int size);
