// The texts of the HTML view: the document handed to the browser, and the plain text of the fallback.
#pragma once

#include <stddef.h>

// The complete document for the browser (a new heap buffer of 6 x length + 256 bytes, all of which the stream
// covers, *size set to that); nullptr when memory is short.
// A UTF-8 text (utf8 set) goes in as it is, after the byte-order mark.
char* BuildHtmlDocument(const char* text, size_t* size, bool utf8Text);
// The text as the placeholder control shows it when the browser cannot be used (a new heap buffer), or nullptr.
char* PlainTextOf(const char* text);
