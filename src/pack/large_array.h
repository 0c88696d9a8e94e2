// An array of plain items in a large block of memory (2 MiB pages where the system gives them): the match
// finder's tables and buffer are hit at random positions, which on ordinary pages would miss the
// address-translation cache at nearly every access and fault once per 4 KiB at the first touches. Running
// out of memory ends the run with "Not enough memory".
#pragma once

#include <stddef.h>

#include <type_traits>

#include "platform/error_reporter.h"
#include "platform/large_block.h"

template <typename T>
class LargeArray {
  static_assert(std::is_trivially_copyable_v<T>, "LargeArray holds plain data");

 public:
  LargeArray() = default;
  LargeArray(const LargeArray&) = delete;
  LargeArray& operator=(const LargeArray&) = delete;
  ~LargeArray() { FreeLargeBlock(items_, count_ * sizeof(T)); }

  // count items, zero-filled; anything held before is freed.
  void Allocate(size_t count) {
    FreeLargeBlock(items_, count_ * sizeof(T));
    items_ = static_cast<T*>(AllocateLargeBlock(count * sizeof(T)));
    if (items_ == nullptr) errorReporter.ReportNoMemory();
    count_ = count;
  }
  size_t Count() const { return count_; }
  T* Get() { return items_; }
  const T* Get() const { return items_; }
  T& operator[](size_t i) { return items_[i]; }
  const T& operator[](size_t i) const { return items_[i]; }
  T* begin() { return items_; }
  T* end() { return items_ + count_; }

 private:
  T* items_ = nullptr;
  size_t count_ = 0;
};
