// Writes most-significant-bit-first bit streams for decoder tests.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

class BitWriter {
 public:
  // The low n bits of value, n from 0 to 32, most significant first.
  void Put(uint32_t value, int n);
  // Zero bits up to the next byte boundary.
  void AlignToByte();
  // The variable-length number of filter records (2-bit selector, then 4, 8, 16 or 32 bits).
  void PutNumber(uint32_t value);
  void PutBytes(const std::vector<uint8_t>& bytes);

  size_t BitCount() const { return bitCount_; }
  // The bytes written, the last one padded with zero bits.
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t bitCount_ = 0;
};
