/*
 * Writes text byte by byte as a quoted JSON string, reading bytes as unsigned so that UTF-8 bytes
 * never count as control characters.
 */
#include "app/json_text.h"

#include <stdint.h>

void WriteJsonString(FILE* stream, const char* text) {
  fputc('"', stream);
  for (const char* p = text; *p != 0; ++p) {
    const uint8_t c = static_cast<uint8_t>(*p);
    if (c == '"' || c == '\\') {
      fputc('\\', stream);
      fputc(c, stream);
    } else if (c < 0x20 || c == 0x7F) {
      fprintf(stream, "\\u%04x", c);
    } else {
      fputc(c, stream);
    }
  }
  fputc('"', stream);
}
