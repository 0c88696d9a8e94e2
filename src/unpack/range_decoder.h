// The carry-less range decoder of PPM blocks. Its bytes come straight from the LZ decoder's input buffer.
#pragma once

#include <stdint.h>

#include "unpack/bit_reader.h"

struct RangeDecoder {
  static constexpr uint32_t kTop = 1u << 24;
  static constexpr uint32_t kBot = 1u << 15;

  uint32_t low = 0;
  uint32_t code = 0;
  uint32_t range = 0;
  uint32_t subLow = 0;
  uint32_t subHigh = 0;
  uint32_t subTotal = 0;
  PackedInput* input = nullptr;

  void Start(PackedInput& in) {
    input = &in;
    low = 0;
    code = 0;
    range = 0xFFFFFFFF;
    for (int i = 0; i < 4; i++) code = (code << 8) | in.NextByte();
  }

  // The count of the next symbol among `total`, and whether that count is within the total. A total of 0 or
  // one larger than the range (never produced by an encoder) is refused rather than divided by.
  bool CountIn(uint32_t total, uint32_t& count) {
    subTotal = total;
    if (total - 1 >= range) return false;
    range /= total;
    count = (code - low) / range;
    return count < total;
  }

  // Binary contexts: probabilities scaled to 2^14; the comparison replaces the division by the range.
  void ShiftForBinary() { range >>= 14; }
  bool BelowBinary(uint32_t probability) const { return code - low < probability * range; }

  void ApplySubRange() {
    low += range * subLow;
    range *= subHigh - subLow;
  }

  void Normalise() {
    for (;;) {
      if ((low ^ (low + range)) >= kTop) {
        if (range >= kBot) return;
        range = (0u - low) & (kBot - 1);
      }
      code = (code << 8) | input->NextByte();
      range <<= 8;
      low <<= 8;
    }
  }
};
