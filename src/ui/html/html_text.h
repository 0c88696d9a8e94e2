// Texts from the script and the string table may be written as HTML or as plain text: recognising which, turning
// plain text into HTML with the default style, and HTML back into plain text for a display without a browser
// (the POSIX terminal, the fallback control).
#pragma once

#include <stddef.h>

// The buffer a converted text needs: every space may become a six-byte entity, plus the fixed pieces.
inline size_t HtmlBufferSize(size_t textLength) { return 6 * textLength + 256; }

// True when the text holds a tag of an element HTML has, opening or closing ("<b>", "</p>", "<font ...>");
// "<https://...>" or "<Enter>" do not make a text HTML, and neither does "<br>" alone.
bool IsHtml(const char* text);
// In place, in a buffer of capacity bytes (at least HtmlBufferSize of the text): the default style first, runs of
// k blank-line CR LF pairs (k >= 2) become k - 1 line breaks, and a space after a space becomes "&nbsp;".
void TextToHtml(char* text, size_t capacity);
// A new buffer (free it) with the plain text. From HTML: tags and style blocks removed, the common named entities
// (&amp; &lt; &gt; &quot; &apos; &nbsp;) as their characters and other entities dropped; paragraphs and headings
// end with a blank line, list items, lists, divisions and table rows start a line, "<br>" is a line break; line
// ends and runs of spaces become one space, and no line starts with a space. A text that is not HTML comes back
// exactly, only "<br>" made a line break. Null when memory is short.
char* HtmlToText(const char* text);
