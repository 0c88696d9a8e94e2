// Texts from the script and the string table may be written as HTML or as plain text: recognising which, turning
// plain text into HTML with the default style, and HTML back into plain text for a display without a browser
// (the POSIX terminal, the fallback control).
#pragma once

#include <stddef.h>

// The buffer a converted text needs: every space may become a six-byte entity, plus the fixed pieces.
inline size_t HtmlBufferSize(size_t textLength) { return 6 * textLength + 256; }

// True when somewhere "</" is followed by ">" within 2 to 19 bytes of the "<".
bool IsHtml(const char* text);
// In place, in a buffer of capacity bytes (at least HtmlBufferSize of the text): the default style first, runs of
// k blank-line CR LF pairs (k >= 2) become k - 1 line breaks, and a space after a space becomes "&nbsp;".
void TextToHtml(char* text, size_t capacity);
// A new buffer (free it) with the plain text: tags, style blocks and entities of HTML removed, "</p>" a blank line
// and "<br>" a line break, line ends of HTML and runs of spaces reduced to one space. Null when memory is short.
char* HtmlToText(const char* text);
