/*
 * Builds the line piece by piece in the caller's buffer, with used marking its end: "C:\My Folder"
 * and "/x" give -el -s2 "-dC:\My Folder" "-sp/x".
 */
#include "app/elevation_parameters.h"

#include <string.h>

namespace {

// Appends text, leaving out double quotes; false when the buffer is full.
bool AppendUnquoted(char* out, size_t size, size_t* used, const char* text) {
  for (const char* p = text; *p != 0; ++p) {
    if (*p == '"') continue;
    // Keeps one byte for the terminator. On failure the text is left unterminated.
    if (*used + 1 >= size) return false;
    out[(*used)++] = *p;
  }
  out[*used] = 0;
  return true;
}

bool AppendRaw(char* out, size_t size, size_t* used, const char* text) {
  const size_t length = strlen(text);
  if (*used + length + 1 > size) return false;
  memcpy(out + *used, text, length + 1);
  *used += length;
  return true;
}

}  // namespace

bool BuildElevationParameters(const char* destination, const char* setupParameters, char* out, size_t size) {
  if (size == 0) return false;
  size_t used = 0;
  out[0] = 0;
  const bool fits = AppendRaw(out, size, &used, "-el -s2 \"-d") && AppendUnquoted(out, size, &used, destination) &&
                    AppendRaw(out, size, &used, "\" \"-sp") && AppendUnquoted(out, size, &used, setupParameters) &&
                    AppendRaw(out, size, &used, "\"");
  // Empties the buffer, so that a cut line with an open quote is never passed on.
  if (!fits) out[0] = 0;
  return fits;
}
