#include "platform/physical_memory.h"

#include <windows.h>

bool PhysicalMemory(uint64_t* bytes) {
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return false;
  // A 32-bit process cannot hold more than its address space, whatever the machine has.
  *bytes = status.ullTotalPhys < status.ullTotalVirtual ? status.ullTotalPhys : status.ullTotalVirtual;
  return true;
}
