#include "platform/physical_memory.h"

#include <unistd.h>

bool PhysicalMemory(uint64_t* bytes) {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return false;
  uint64_t total = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
  // A 32-bit process cannot hold more than its address space, whatever the machine has.
  if (sizeof(void*) < 8 && total > (uint64_t(3) << 30)) total = uint64_t(3) << 30;
  *bytes = total;
  return true;
}
