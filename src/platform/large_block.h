// Memory for a large structure that is walked at random, such as the PPM model: backed by 2 MiB pages where
// the system gives them, so that the walk misses the address-translation cache far less often and the first
// touches fault once per 2 MiB instead of once per 4 KiB. When the system refuses large pages the block
// comes from ordinary pages; either way it is zero-filled and at least 16-byte aligned.
#pragma once

#include <stddef.h>

// Null when not even ordinary pages are left.
void* AllocateLargeBlock(size_t bytes);
// `bytes` as given to AllocateLargeBlock; a null block is ignored.
void FreeLargeBlock(void* block, size_t bytes);
