// Reading the installation script in the archive comment: lines of name=value, blocks of lines between braces,
// and the comma-separated fields of a value.
#pragma once

// A line holds at most this many characters plus its terminator; so do a value and each field.
constexpr int kScriptLineSize = 4096;
// A block holds at most this many characters plus its terminator.
constexpr int kScriptBlockSize = 65536;

struct ScriptLine {
  bool cut;        // the physical line was longer than a line holds; the rest is read as the next line
  bool hadEquals;  // an "=" separated the name from the value
  // The value as the script writes it, before any expansion: a pointer into the script and its length (null
  // and 0 without an "=" or when no value was asked for).
  const char* rawValue;
  int rawValueLength;
};

// Reads one line from position into name (and, when value is given, the environment-expanded text after the first
// "=" into value); both buffers hold size bytes. Returns the position after the line, or nullptr at the end.
const char* ReadScriptLine(const char* position, char* name, char* value, int size, ScriptLine* line);

// Gathers the block that starts at position: an optional "{" line, lines each ended by CR LF with trailing spaces
// removed, up to a line starting with "}" or the end of the script. The caller frees the result; nullptr only
// when memory is short.
char* ReadScriptBlock(const char* position);

// Copies the next comma-separated field (quotes keep commas; a doubled quote is one quote) into a buffer of size
// bytes and returns the position after it, or nullptr when nothing is left (the field is then empty).
const char* NextField(const char* position, char* field, int size);

// In place, from left to right: "\\" becomes one backslash and "\n" a line feed; the result is cut to 2048
// characters.
void UnescapeQuestion(char* text);

// The UTF-8 byte-order mark some editors write at the start of a text.
constexpr char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";
// 3 when the script starts with the UTF-8 byte-order mark, else 0.
int ByteOrderMarkLength(const char* script);
// The script is read as UTF-8: it starts with the byte-order mark, or it holds bytes above 127 and all of them
// form valid UTF-8 (text in an 8-bit code page almost never does). Else it is in the ANSI code page.
bool ScriptIsUtf8(const char* script);
