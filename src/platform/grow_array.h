// A growable array that owns its memory; running out of memory ends the run with "Not enough memory".
#pragma once

#include <stdlib.h>
#include <string.h>

#include <type_traits>

#include "platform/error_reporter.h"
#include "platform/secure_wipe.h"

template <typename T>
class GrowArray {
  static_assert(std::is_trivially_copyable_v<T>, "GrowArray holds plain data");

 public:
  GrowArray() = default;
  explicit GrowArray(size_t count) { Resize(count); }
  GrowArray(const GrowArray&) = delete;
  GrowArray& operator=(const GrowArray&) = delete;
  ~GrowArray() { free(data_); }

  // Growing past the capacity reallocates to the larger of the count and capacity + capacity / 4 + 32.
  void Resize(size_t count) {
    if (count > capacity_) {
      size_t wanted = capacity_ + capacity_ / 4 + 32;
      if (wanted < count) wanted = count;
      T* grown = static_cast<T*>(realloc(data_, wanted * sizeof(T)));
      if (grown == nullptr) errorReporter.ReportNoMemory();
      data_ = grown;
      capacity_ = wanted;
    }
    count_ = count;
  }
  void Append(const T* items, size_t n) {
    const size_t old = count_;
    Resize(old + n);
    if (n != 0) memcpy(data_ + old, items, n * sizeof(T));
  }
  void Push(const T& item) { Append(&item, 1); }
  void Clear() { count_ = 0; }
  // Frees the memory, after overwriting it when it may hold a secret.
  void Release(bool wipe = false) {
    if (wipe && data_ != nullptr) SecureWipe(data_, capacity_ * sizeof(T));
    free(data_);
    data_ = nullptr;
    count_ = capacity_ = 0;
  }

  T* Data() { return data_; }
  const T* Data() const { return data_; }
  size_t Size() const { return count_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }

 private:
  T* data_ = nullptr;
  size_t count_ = 0;
  size_t capacity_ = 0;
};
