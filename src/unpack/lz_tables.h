// The constant tables of the LZ format: length slots, short-distance slots and distance slots.
#pragma once

#include <stdint.h>

// Length slots of symbols 271..298 and of the repeat-length table.
inline constexpr uint8_t kLengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                            24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
inline constexpr uint8_t kLengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                            2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
// Two-byte matches of symbols 263..270.
inline constexpr uint8_t kShortBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
inline constexpr uint8_t kShortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// The 60 distance slots: 4 without extra bits, 2 for each of 1..15 bits, 14 with 16 bits and 12 with 18
// bits, bases accumulating so that the last slot ends exactly at the window size.
struct DistanceSlots {
  uint32_t base[60];
  uint8_t bits[60];
};
constexpr DistanceSlots MakeDistanceSlots() {
  constexpr uint8_t kSlotsPerBitCount[19] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 14, 0, 12};
  DistanceSlots slots{};
  uint32_t sum = 0;
  int slot = 0;
  for (int b = 0; b < 19; b++) {
    for (int k = 0; k < kSlotsPerBitCount[b]; k++, slot++) {
      slots.base[slot] = sum;
      slots.bits[slot] = static_cast<uint8_t>(b);
      sum += 1u << b;
    }
  }
  return slots;
}
inline constexpr DistanceSlots kDistance = MakeDistanceSlots();
static_assert(kDistance.base[59] + (1u << kDistance.bits[59]) == 0x400000, "the last slot ends at the window size");
static_assert(kDistance.base[34] == 131072 && kDistance.base[48] == 1048576);
