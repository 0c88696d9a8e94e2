// The carry-less range decoder of PPM blocks. Its bytes come straight from the LZ decoder's input buffer.
//
// A symbol's interval [start, start + size) out of a total is taken in two steps: `range` is divided by the
// total (binary contexts shift it by 14 instead), then `low` += `range` * start and `range` *= size. The
// model keeps a copy of the three words in registers while it decodes a byte and stores it back at the end.
#pragma once

#include <stdint.h>

#include "unpack/bit_reader.h"

struct RangeDecoder {
  static constexpr uint32_t kTop = 1u << 24;
  static constexpr uint32_t kBot = 1u << 15;

  uint32_t low = 0;
  uint32_t code = 0;
  uint32_t range = 0;
  PackedInput* input = nullptr;

  void Start(PackedInput& in) {
    input = &in;
    low = 0;
    code = 0;
    range = 0xFFFFFFFF;
    for (int i = 0; i < 4; i++) code = (code << 8) | in.NextByte();
  }

  // The interval of `start` and `size` units of the divided range.
  void Take(uint32_t start, uint32_t size) {
    low += range * start;
    range *= size;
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
