// How much memory the machine has, for sizing work to it.
#pragma once

#include <stdint.h>

// The bytes of memory the machine has, at most what the process can address; false when the system cannot say.
bool PhysicalMemory(uint64_t* bytes);
