/*
 * Bits are appended one at a time.
 */
#include "bit_writer.h"

void BitWriter::Put(uint32_t value, int n) {
  for (int i = n - 1; i >= 0; i--) {
    // A zero byte is added at each byte boundary, so only set bits need storing.
    if (bitCount_ % 8 == 0) bytes_.push_back(0);
    if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> (bitCount_ % 8));
    bitCount_++;
  }
}

void BitWriter::AlignToByte() {
  if (bitCount_ % 8 != 0) Put(0, 8 - static_cast<int>(bitCount_ % 8));
}

void BitWriter::PutNumber(uint32_t value) {
  if (value < 16) {
    Put(0, 2);
    Put(value, 4);
  } else if (value < 256) {
    Put(1, 2);
    Put(value, 8);
  } else if (value >= 0xFFFFFF00u) {
    // Numbers just below 2^32 take 14 bits instead of 34: 0xFFFFFFFE goes as 1, 0000, 0xFE. Plain
    // 8-bit numbers start at 16, so their top four bits are not zero.
    Put(1, 2);
    Put(0, 4);
    Put(value & 0xFF, 8);
  } else if (value < 0x10000) {
    Put(2, 2);
    Put(value, 16);
  } else {
    Put(3, 2);
    Put(value, 32);
  }
}

void BitWriter::PutBytes(const std::vector<uint8_t>& bytes) {
  for (uint8_t b : bytes) Put(b, 8);
}
