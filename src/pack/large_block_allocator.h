// An allocator for the packer's large buffers that grow and are refilled piece after piece (a piece's bytes and
// the window before it): from 1 MiB on they are blocks of 2 MiB pages where the system gives them, so that
// their first touches fault once per 2 MiB instead of once per 4 KiB; smaller ones come from the heap.
// Running out of memory ends the run with "Not enough memory", as for the match finder's tables.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <new>
#include <vector>

#include "platform/error_reporter.h"
#include "platform/large_block.h"

template <typename T>
struct LargeBlockAllocator {
  using value_type = T;
  static constexpr size_t kLargeFrom = size_t(1) << 20;

  LargeBlockAllocator() = default;
  template <typename U>
  LargeBlockAllocator(const LargeBlockAllocator<U>&) {}

  T* allocate(size_t count) {
    const size_t bytes = count * sizeof(T);
    if (bytes < kLargeFrom) return static_cast<T*>(::operator new(bytes));
    void* block = AllocateLargeBlock(bytes);
    if (block == nullptr) errorReporter.ReportNoMemory();
    return static_cast<T*>(block);
  }
  void deallocate(T* items, size_t count) {
    const size_t bytes = count * sizeof(T);
    if (bytes < kLargeFrom) {
      ::operator delete(items);
    } else {
      FreeLargeBlock(items, bytes);
    }
  }
  template <typename U>
  bool operator==(const LargeBlockAllocator<U>&) const {
    return true;
  }
};

using LargeByteBuffer = std::vector<uint8_t, LargeBlockAllocator<uint8_t>>;
