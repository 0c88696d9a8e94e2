// Memory for a large structure that is walked at random, such as the PPM model: backed by 2 MiB pages where
// the system gives them, so that the walk misses the address-translation cache far less often and the first
// touches fault once per 2 MiB instead of once per 4 KiB. When the system refuses large pages the block
// comes from ordinary pages; either way it is zero-filled and at least 16-byte aligned.
#pragma once

#include <stddef.h>

// Null when not even ordinary pages are left. With largePagesNow false the block starts on ordinary pages and
// takes large ones from UseLargePages on: a block that may stay nearly untouched then costs no more than its
// first touches (a large page is cleared whole at its first touch).
void* AllocateLargeBlock(size_t bytes, bool largePagesNow = true);
// The parts of the block not touched yet come in large pages from now on, where the system gives them after
// allocation (Linux); elsewhere nothing changes.
void UseLargePages(void* block, size_t bytes);
// `bytes` as given to AllocateLargeBlock; a null block is ignored.
void FreeLargeBlock(void* block, size_t bytes);
