/*
 * Cuts the script text into lines, blocks and fields by moving a position through it: each reader
 * returns where the next call continues, and null once nothing is left. ReadScriptBlock gathers
 * lines through ReadScriptLine without asking for values, so "=" stays in the text. The script
 * itself is not changed; results go into the caller's buffers or a heap block.
 */
#include "app/script_reader.h"

#include <stdlib.h>
#include <string.h>

#include "platform/charset.h"
#include "platform/environment.h"

namespace {

constexpr int kQuestionLength = 2048;

}  // namespace

const char* ReadScriptLine(const char* position, char* name, char* value, int size, ScriptLine* line) {
  line->cut = false;
  line->hadEquals = false;
  line->rawValue = nullptr;
  line->rawValueLength = 0;
  if (size > 0) {
    name[0] = 0;
    if (value != nullptr) value[0] = 0;
  }
  if (position == nullptr || *position == 0 || size <= 0) return nullptr;
  // The whole line goes into name first; the value part is expanded out of it at the end.
  int stored = 0;
  // The index in name where the value begins; the "=" itself is not stored, and later ones belong
  // to the value.
  int equalsAt = -1;
  const char* p = position;
  while (*p != 0) {
    const char c = *p;
    if (c == '\n') {
      ++p;
      break;
    }
    if (c == '\r') {
      ++p;
      if (*p != 0) ++p;  // the line feed of a CR LF pair
      break;
    }
    if (c == '=' && value != nullptr && equalsAt < 0) {
      equalsAt = stored;
      line->hadEquals = true;
      ++p;
      continue;
    }
    // The character that did not fit is not consumed, so the next call starts with it.
    if (stored >= size - 1) {
      line->cut = true;
      break;
    }
    name[stored++] = c;
    ++p;
  }
  name[stored] = 0;
  if (value != nullptr && equalsAt >= 0) {
    // Every character up to the "=" was stored, so the value starts right after it in the script.
    line->rawValue = position + equalsAt + 1;
    // For "Path=abc", equalsAt is 4 and stored is 7: the raw value starts at offset 5 and has 3
    // characters.
    line->rawValueLength = stored - equalsAt;
    // Must come before the zero is written at equalsAt, which overwrites the value's first
    // character.
    ExpandEnvironment(name + equalsAt, value, static_cast<size_t>(size));
    name[equalsAt] = 0;
  }
  return p;
}

char* ReadScriptBlock(const char* position) {
  char* block = static_cast<char*>(malloc(kScriptBlockSize));
  if (block == nullptr) return nullptr;
  int length = 0;
  block[0] = 0;
  char text[kScriptLineSize];
  ScriptLine line;
  while ((position = ReadScriptLine(position, text, nullptr, kScriptLineSize, &line)) != nullptr) {
    // Once anything is stored, even an empty line's CR LF, a "{" line is kept as text.
    if (length == 0 && text[0] == '{') continue;
    if (text[0] == '}') break;
    const int lineLength = static_cast<int>(strlen(text));
    // The 2 reserves room for CR LF; a line that does not fit ends the block.
    if (length + lineLength + 2 > kScriptBlockSize - 1) break;
    memcpy(block + length, text, static_cast<size_t>(lineLength));
    length += lineLength;
    // A cut piece gets no line end, so the next piece joins it directly.
    if (!line.cut) {
      while (length > 0 && block[length - 1] == ' ') --length;
      block[length++] = '\r';
      block[length++] = '\n';
    }
    block[length] = 0;
  }
  return block;
}

const char* NextField(const char* position, char* field, int size) {
  if (size > 0) field[0] = 0;
  if (position == nullptr || *position == 0 || size <= 0) return nullptr;
  int stored = 0;
  auto put = [&](char c) {
    // Excess characters are dropped while scanning goes on, so the returned position still lies
    // after the whole field.
    if (stored < size - 1) field[stored++] = c;
  };
  bool quoted = false;
  const char* p = position;
  while (*p != 0) {
    const char c = *p;
    if (c == '"' && p[1] == '"') {
      // At the start of a field, "" before a comma or the end is an empty quoted field.
      if (p == position && (p[2] == ',' || p[2] == 0)) {
        p += 2;
        continue;
      }
      put('"');
      p += 2;
      continue;
    }
    // A quote opens quoting only if another follows, so 5" stays as written, while "a,b",c gives
    // a,b and continues at c.
    if (c == '"') {
      if (quoted) {
        quoted = false;
      } else if (strchr(p + 1, '"') != nullptr) {
        quoted = true;
      } else {
        put(c);
      }
      ++p;
      continue;
    }
    if (c == ',' && !quoted) {
      ++p;
      while (*p == ' ' || *p == '\t') ++p;
      field[stored] = 0;
      return p;
    }
    put(c);
    ++p;
  }
  field[stored] = 0;
  return p;
}

void UnescapeQuestion(char* text) {
  char* out = text;
  for (const char* in = text; *in != 0; ++in) {
    if (in[0] == '\\' && in[1] == '\\') {
      *out++ = '\\';
      // Skipping the second backslash keeps it from pairing with a following n.
      ++in;
    } else if (in[0] == '\\' && in[1] == 'n') {
      *out++ = '\n';
      ++in;
    } else {
      *out++ = *in;
    }
  }
  *out = 0;
  if (out - text > kQuestionLength) text[kQuestionLength] = 0;
}

int ByteOrderMarkLength(const char* script) { return strncmp(script, kUtf8ByteOrderMark, 3) == 0 ? 3 : 0; }

bool ScriptIsUtf8(const char* script) {
  if (ByteOrderMarkLength(script) != 0) return true;
  bool above127 = false;
  for (const char* p = script; *p != 0;) {
    uint32_t c;
    const int length = Utf8Sequence(p, &c);
    if (length == 0) return false;
    // Plain ASCII is valid UTF-8 too, so at least one longer sequence is needed for true.
    above127 = above127 || length > 1;
    p += length;
  }
  return above127;
}
