/*
 * Reads the /proc/self/exe link, keeping one byte for the zero readlink omits.
 */
#include "platform/program_path.h"

#include <unistd.h>

bool OwnProgramPath(char* path, size_t size) {
  if (size == 0) return false;
  const ssize_t length = readlink("/proc/self/exe", path, size - 1);
  if (length <= 0) return false;
  path[length] = 0;
  return true;
}
