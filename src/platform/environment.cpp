#include "platform/environment.h"

#include <string.h>

namespace {

// A variable name is at most this long; a longer run between two "%" is not a name.
constexpr size_t kNameCapacity = 256;

// The value as it is, cut where the destination is full.
bool PutAsWritten(char* destination, size_t& length, size_t size, const char* value) {
  for (const char* p = value; *p != 0; ++p) {
    if (length + 1 >= size) return false;
    destination[length++] = *p;
  }
  destination[length] = 0;
  return true;
}

}  // namespace

void ExpandEnvironment(const char* source, char* destination, size_t size) {
  ExpandEnvironmentWith(source, destination, size, PutAsWritten);
}

bool ExpandEnvironmentWith(const char* source, char* destination, size_t size, PutExpandedValue putValue) {
  if (size == 0) return false;
  size_t length = 0;
  destination[0] = 0;
  auto put = [&](const char* text, size_t count) {
    for (size_t i = 0; i < count && length + 1 < size; ++i) destination[length++] = text[i];
    destination[length] = 0;
  };
  const char* p = source;
  while (*p != 0 && length + 1 < size) {
    const char* close = *p == '%' ? strchr(p + 1, '%') : nullptr;
    if (close != nullptr && close > p + 1 && static_cast<size_t>(close - p - 1) < kNameCapacity) {
      char name[kNameCapacity];
      memcpy(name, p + 1, static_cast<size_t>(close - p - 1));
      name[close - p - 1] = 0;
      char value[4096];
      if (ReadEnvironment(name, value, sizeof value)) {
        if (!putValue(destination, length, size, value)) {
          destination[length] = 0;
          return false;
        }
        p = close + 1;
        continue;
      }
    }
    // Not a set variable: the "%" is copied and the search starts again after it, so "%x%HOME%" still expands
    // HOME.
    put(p, 1);
    ++p;
  }
  destination[length] = 0;
  return *p == 0;
}
