#include "platform/posix/shell_quoting.h"

#include <string.h>

ShellContext ShellContextAfter(const char* text, size_t length, ShellContext context) {
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i];
    switch (context) {
      case ShellContext::Plain:
        if (c == '\\') {
          ++i;
        } else if (c == '\'') {
          context = ShellContext::SingleQuoted;
        } else if (c == '"') {
          context = ShellContext::DoubleQuoted;
        }
        break;
      case ShellContext::SingleQuoted:
        if (c == '\'') context = ShellContext::Plain;
        break;
      case ShellContext::DoubleQuoted:
        if (c == '\\') {
          ++i;
        } else if (c == '"') {
          context = ShellContext::Plain;
        }
        break;
    }
  }
  return context;
}

bool AppendShellValue(char* text, size_t& length, size_t size, const char* value, ShellContext context) {
  size_t used = length;
  auto put = [&](const char* part, size_t n) {
    if (used + n + 1 > size) return false;
    memcpy(text + used, part, n);
    used += n;
    return true;
  };
  bool ok = true;
  // Outside quotes the value becomes one single-quoted word; inside single quotes each ' closes the quote,
  // writes an escaped ' and opens it again; inside double quotes the four characters the shell still reads
  // there are escaped.
  if (context == ShellContext::Plain) ok = put("'", 1);
  for (const char* p = value; ok && *p != 0; ++p) {
    if (context != ShellContext::DoubleQuoted && *p == '\'') {
      ok = put("'\\''", 4);
    } else if (context == ShellContext::DoubleQuoted && strchr("$`\"\\", *p) != nullptr) {
      ok = put("\\", 1) && put(p, 1);
    } else {
      ok = put(p, 1);
    }
  }
  if (ok && context == ShellContext::Plain) ok = put("'", 1);
  if (!ok) {
    text[length] = 0;
    return false;
  }
  text[used] = 0;
  length = used;
  return true;
}
