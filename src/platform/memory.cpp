// The program's own allocation operators: memory comes from the process heap, and running out of it ends the
// run with "Not enough memory" instead of an exception, which this program never throws.
#include <stdlib.h>

#include <new>

#include "platform/error_reporter.h"

namespace {

void* Allocate(size_t size) {
  void* block = malloc(size != 0 ? size : 1);
  if (block == nullptr) errorReporter.ReportNoMemory();
  return block;
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return malloc(size != 0 ? size : 1); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return malloc(size != 0 ? size : 1); }
void operator delete(void* block) noexcept { free(block); }
void operator delete[](void* block) noexcept { free(block); }
void operator delete(void* block, size_t) noexcept { free(block); }
void operator delete[](void* block, size_t) noexcept { free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { free(block); }
