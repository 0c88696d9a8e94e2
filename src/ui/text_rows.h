// The rows a text takes on a terminal of a given width: whether it fits above a question, and where a page of it
// ends.
#pragma once

// The terminal rows that a display text takes at the given width: each line at least one row, a longer line as
// many as it wraps to (a character takes one column, a tab runs to the next multiple of 8).
int DisplayRows(const char* text, int columns);
// The end of the first whole lines of the text that fit in the given rows (at least one line, however long).
const char* EndOfRows(const char* text, int rows, int columns);
