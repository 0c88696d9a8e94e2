/*
 * Reads and sets variables of the process environment; a read cuts a value too long for the
 * caller's buffer to size - 1 characters and still succeeds.
 */
#include <windows.h>

#include "platform/environment.h"

bool ReadEnvironment(const char* name, char* value, size_t size) {
  if (size == 0) return false;
  value[0] = 0;
  char found[32768];
  // An old not-found error would make an empty variable look missing.
  SetLastError(ERROR_SUCCESS);
  const DWORD length = GetEnvironmentVariableA(name, found, sizeof found);
  // A variable set to nothing gives 0 without the not-found error.
  if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
  if (length >= sizeof found) return false;
  found[length] = 0;
  size_t i = 0;
  for (; i + 1 < size && found[i] != 0; ++i) value[i] = found[i];
  value[i] = 0;
  return true;
}

bool WriteEnvironment(const char* name, const char* value) { return SetEnvironmentVariableA(name, value) != 0; }
