#include <windows.h>

#include "platform/environment.h"

bool ReadEnvironment(const char* name, char* value, size_t size) {
  if (size == 0) return false;
  value[0] = 0;
  char found[32768];
  const DWORD length = GetEnvironmentVariableA(name, found, sizeof found);
  if (length == 0 || length >= sizeof found) return false;
  size_t i = 0;
  for (; i + 1 < size && found[i] != 0; ++i) value[i] = found[i];
  value[i] = 0;
  return true;
}

bool WriteEnvironment(const char* name, const char* value) { return SetEnvironmentVariableA(name, value) != 0; }
