// Text from an archive made safe for the terminal: an entry name may hold control characters that would
// recolour or rewrite the user's screen.
#pragma once

#include <stddef.h>

// Copies text into out (size bytes, always terminated): every control character (below 0x20, 0x7F, and the C1
// range written in UTF-8) becomes a visible escape such as "\x1b", and the engine's backslash separators become
// the ones users of this system write. With keepLineEnds (a text rather than a name) line ends ("\n",
// "\r\n") and tabs stay.
void MakeDisplayText(const char* text, char* out, size_t size, bool keepLineEnds);
