/*
 * Reads and sets this process's environment variables; one that is not set reads as false with
 * value emptied.
 */
#include <stdlib.h>

#include "platform/charset.h"
#include "platform/environment.h"

bool ReadEnvironment(const char* name, char* value, size_t size) {
  if (size > 0) value[0] = 0;
  const char* found = getenv(name);
  if (found == nullptr) return false;
  CopyBounded(value, found, size);
  return true;
}

bool WriteEnvironment(const char* name, const char* value) { return setenv(name, value, 1) == 0; }
