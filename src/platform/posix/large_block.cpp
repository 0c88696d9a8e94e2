#include "platform/large_block.h"

#include <stdint.h>
#include <sys/mman.h>

#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif

namespace {

// Under the address sanitizer a block lies between two poisoned guard pages, so that any access outside it is
// caught; the pages stay mapped on demand, as a heap block of this size would be cleared whole at every
// allocation.
#if defined(__SANITIZE_ADDRESS__)
#define QUZ_GUARDED_BLOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUZ_GUARDED_BLOCKS 1
#endif
#endif

#ifdef QUZ_GUARDED_BLOCKS
constexpr bool kGuardedBlocks = true;
#else
constexpr bool kGuardedBlocks = false;
#endif

constexpr size_t kGuard = 4096;

size_t GuardedLength(size_t bytes) { return kGuard + ((bytes + kGuard - 1) & ~(kGuard - 1)) + kGuard; }

void* AllocateGuardedBlock(size_t bytes) {
  const size_t length = GuardedLength(bytes);
  void* mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  uint8_t* const block = static_cast<uint8_t*>(mapped) + kGuard;
#ifdef QUZ_GUARDED_BLOCKS
  ASAN_POISON_MEMORY_REGION(mapped, kGuard);
  ASAN_POISON_MEMORY_REGION(block + bytes, length - kGuard - bytes);
#endif
  return block;
}

void FreeGuardedBlock(void* block, size_t bytes) {
  uint8_t* const mapped = static_cast<uint8_t*>(block) - kGuard;
#ifdef QUZ_GUARDED_BLOCKS
  ASAN_UNPOISON_MEMORY_REGION(mapped, GuardedLength(bytes));
#endif
  munmap(mapped, GuardedLength(bytes));
}

constexpr size_t kLargePage = size_t{1} << 21;

size_t RoundUp(size_t bytes) { return (bytes + kLargePage - 1) & ~(kLargePage - 1); }

}  // namespace

void* AllocateLargeBlock(size_t bytes, bool largePagesNow) {
  if (bytes == 0 || bytes > SIZE_MAX - 2 * kLargePage) return nullptr;
  if (kGuardedBlocks) return AllocateGuardedBlock(bytes);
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
  if (block != nullptr && !kGuardedBlocks) madvise(block, RoundUp(bytes), MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

void FreeLargeBlock(void* block, size_t bytes) {
  if (block == nullptr) return;
  if (kGuardedBlocks)
    FreeGuardedBlock(block, bytes);
  else
    munmap(block, RoundUp(bytes));
}
