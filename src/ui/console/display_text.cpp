/*
 * Walks the text once, turning each byte or C1 pair into a short piece and appending it while room
 * remains.
 */
#include "ui/console/display_text.h"

#include <stdint.h>
#include <stdio.h>

#include "platform/terminal.h"

void MakeDisplayText(const char* text, char* out, size_t size, bool keepLineEnds) {
  if (size == 0) return;
  const char separator = UserPathSeparator();
  size_t length = 0;
  for (const char* p = text; *p != 0; ++p) {
    const uint8_t c = static_cast<uint8_t>(*p);
    char piece[8];
    size_t pieceLength = 1;
    piece[0] = static_cast<char>(c);
    if (c == '\\') {
      piece[0] = separator;
    } else if (keepLineEnds && (c == '\n' || c == '\t' || (c == '\r' && p[1] == '\n'))) {
      // kept: the layout of a text
    } else if (c < 0x20 || c == 0x7F) {
      pieceLength = static_cast<size_t>(snprintf(piece, sizeof piece, "\\x%02x", c));
    } else if (c == 0xC2 && static_cast<uint8_t>(p[1]) >= 0x80 && static_cast<uint8_t>(p[1]) <= 0x9F) {
      pieceLength = static_cast<size_t>(snprintf(piece, sizeof piece, "\\u%04x", static_cast<uint8_t>(p[1])));
      ++p;
    }
    // A piece goes in whole or not at all, leaving room for the terminator: 4 bytes at length 5 of
    // 8 stop the copy.
    if (length + pieceLength >= size) break;
    for (size_t i = 0; i < pieceLength; ++i) out[length++] = piece[i];
  }
  out[length] = 0;
}
