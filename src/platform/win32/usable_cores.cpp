#include "platform/usable_cores.h"

#include <windows.h>

int UsableCores() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  // A process mask covers one group of at most 64 processors: it counts only where it restricts the process.
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0 && process != system) {
    return __builtin_popcountll(static_cast<unsigned long long>(process));
  }
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}
