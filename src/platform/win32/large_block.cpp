#include "platform/large_block.h"

#include <windows.h>

namespace {

// Large pages are granted only to accounts holding the right to lock pages in memory, and the call that
// tells their size is missing on older systems, so it is looked up rather than imported.
size_t LargePageSize() {
  using Query = SIZE_T(WINAPI*)();
  const HMODULE kernel = GetModuleHandleA("kernel32.dll");
  const Query query = kernel != nullptr ? reinterpret_cast<Query>(GetProcAddress(kernel, "GetLargePageMinimum")) : nullptr;
  return query != nullptr ? query() : 0;
}

}  // namespace

void* AllocateLargeBlock(size_t bytes, bool largePagesNow) {
  if (bytes == 0) return nullptr;
  // Large pages are granted at allocation only, locked in memory: a block that may stay nearly untouched
  // does without them.
  const size_t page = largePagesNow ? LargePageSize() : 0;
  if (page != 0 && bytes >= page) {
    const size_t length = (bytes + page - 1) / page * page;
    void* block = VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES, PAGE_READWRITE);
    if (block != nullptr) return block;
  }
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void FreeLargeBlock(void* block, size_t) {
  if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
}

void UseLargePages(void*, size_t) {}
