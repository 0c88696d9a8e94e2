#include "platform/large_block.h"

#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>

namespace {

// Under the address sanitizer blocks come from the heap, where any access outside a block is caught; mapped
// pages have no such guard around them.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kHeapBlocks = true;
#elif defined(__has_feature)
constexpr bool kHeapBlocks = __has_feature(address_sanitizer);
#else
constexpr bool kHeapBlocks = false;
#endif

constexpr size_t kLargePage = size_t{1} << 21;

size_t RoundUp(size_t bytes) { return (bytes + kLargePage - 1) & ~(kLargePage - 1); }

}  // namespace

void* AllocateLargeBlock(size_t bytes, bool largePagesNow) {
  if (bytes == 0 || bytes > SIZE_MAX - 2 * kLargePage) return nullptr;
  if (kHeapBlocks) return calloc(bytes, 1);
  // Large pages need a block that starts on a 2 MiB boundary: map one page more and cut off both ends.
  const size_t length = RoundUp(bytes);
  void* mapped = mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  uint8_t* const start = static_cast<uint8_t*>(mapped);
  uint8_t* const aligned =
      reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(start) + kLargePage - 1) & ~(kLargePage - 1));
  if (aligned != start) munmap(start, static_cast<size_t>(aligned - start));
  const size_t tail = static_cast<size_t>(start + length + kLargePage - (aligned + length));
  if (tail != 0) munmap(aligned + length, tail);
  if (largePagesNow) UseLargePages(aligned, length);
  return aligned;
}

void UseLargePages(void* block, size_t bytes) {
#ifdef MADV_HUGEPAGE
  // Only advice: a system without transparent large pages keeps the ordinary ones.
  if (block != nullptr && !kHeapBlocks) madvise(block, RoundUp(bytes), MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

void FreeLargeBlock(void* block, size_t bytes) {
  if (kHeapBlocks)
    free(block);
  else if (block != nullptr)
    munmap(block, RoundUp(bytes));
}
