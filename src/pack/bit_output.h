// A most-significant-bit-first bit stream into a byte vector, the order in which the LZ decoder reads.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

class BitOutput {
 public:
  // The low n bits of value, n from 0 to 32.
  void Put(uint32_t value, int n) {
    if (n == 0) return;
    pending_ = (pending_ << n) | (value & (0xFFFFFFFFu >> (32 - n)));
    pendingBits_ += n;
    if (pendingBits_ >= 32) {
      pendingBits_ -= 32;
      const uint32_t word = static_cast<uint32_t>(pending_ >> pendingBits_);
      const uint8_t bytes[4] = {static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word >> 16),
                                static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
      bytes_.insert(bytes_.end(), bytes, bytes + 4);
    }
  }
  void PutBytes(const uint8_t* data, size_t size) {
    if (pendingBits_ == 0) {
      bytes_.insert(bytes_.end(), data, data + size);
      return;
    }
    for (size_t i = 0; i < size; i++) Put(data[i], 8);
  }
  // Zero bits up to the next byte boundary, then every pending byte goes out.
  void AlignToByte() {
    if ((pendingBits_ & 7) != 0) Put(0, 8 - (pendingBits_ & 7));
    while (pendingBits_ > 0) {
      pendingBits_ -= 8;
      bytes_.push_back(static_cast<uint8_t>(pending_ >> pendingBits_));
    }
  }
  // Room for this many bytes in all, set aside at once rather than grown (and copied) step by step.
  void Reserve(size_t bytes) { bytes_.reserve(bytes); }
  // The whole bytes so far, appended to into; bits short of a byte stay for what follows.
  void TakeWholeBytes(std::vector<uint8_t>& into) {
    into.insert(into.end(), bytes_.begin(), bytes_.end());
    bytes_.clear();
  }
  size_t BitCount() const { return bytes_.size() * 8 + static_cast<size_t>(pendingBits_); }
  // The stream so far, byte-aligned; the output starts empty again.
  std::vector<uint8_t> Take() {
    AlignToByte();
    std::vector<uint8_t> out;
    out.swap(bytes_);
    return out;
  }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t pending_ = 0;
  int pendingBits_ = 0;
};
