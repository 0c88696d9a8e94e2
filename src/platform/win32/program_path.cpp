/*
 * Gives the running program's own path; one cut to fit counts as a failure.
 */
#include "platform/program_path.h"

#include <windows.h>

bool OwnProgramPath(char* path, size_t size) {
  const DWORD length = GetModuleFileNameA(nullptr, path, static_cast<DWORD>(size));
  return length > 0 && length < size;
}
