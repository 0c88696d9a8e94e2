#include "ui/text_rows.h"

#include <stdint.h>

namespace {

constexpr int kTabWidth = 8;

// The rows taken by the line that starts at line; *next is set past its line end.
int RowsOfLine(const char* line, int columns, const char** next) {
  int column = 0;
  const char* p = line;
  for (; *p != 0 && *p != '\n'; ++p) {
    const uint8_t c = static_cast<uint8_t>(*p);
    if (c == '\t') {
      column += kTabWidth - column % kTabWidth;
    } else if (c != '\r' && (c & 0xC0) != 0x80) {
      ++column;  // a UTF-8 continuation byte adds nothing to its character
    }
  }
  *next = *p == '\n' ? p + 1 : p;
  if (columns <= 0 || column <= columns) return 1;
  return (column + columns - 1) / columns;
}

}  // namespace

int DisplayRows(const char* text, int columns) {
  int rows = 0;
  for (const char* p = text; *p != 0;) rows += RowsOfLine(p, columns, &p);
  return rows;
}

const char* EndOfRows(const char* text, int rows, int columns) {
  const char* p = text;
  int used = 0;
  while (*p != 0) {
    const char* next;
    used += RowsOfLine(p, columns, &next);
    if (used > rows && p != text) break;
    p = next;
  }
  return p;
}
