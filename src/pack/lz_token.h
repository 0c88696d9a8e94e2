// One step of an LZ parse, as the block writer turns it into symbols.
#pragma once

#include <stdint.h>

#include "unpack/lz_tables.h"

enum class TokenKind : uint8_t {
  Literal,   // value: the byte
  Match,     // explicit length and distance (symbols 271..298)
  Recent,    // value: index 0..3 of the recent distance reused (symbols 259..262)
  Short,     // two bytes at a distance of 1..256 (symbols 263..270)
  EntryEnd,  // the end of one entry's data in a solid stream
  Filter,    // distance: the index of a filter record in the block writer's filterRecords (symbol 257)
  Text,      // stands for a run of text left unparsed, which goes to PPM whole (its candidate gives its bytes)
};

struct LzToken {
  uint32_t distance;
  uint16_t length;
  TokenKind kind;
  uint8_t value;
};

// Lengths and distances of the format.
inline constexpr uint32_t kMaxDistance = 0x3FFFFF;
inline constexpr uint32_t kMaxRecentLength = 257;
inline constexpr uint32_t kMaxShortDistance = 256;

// Matches at long distances must be longer: the decoder adds one to the length from 0x2000 and two from 0x40000.
inline uint32_t LengthBonus(uint32_t distance) { return (distance >= 0x2000) + (distance >= 0x40000); }
inline uint32_t MinMatchLength(uint32_t distance) { return 3 + LengthBonus(distance); }
inline uint32_t MaxMatchLength(uint32_t distance) { return 258 + LengthBonus(distance); }

inline int LengthSlotOf(uint32_t value) {
  if (value < 8) return static_cast<int>(value);
  int slot = 27;
  while (kLengthBase[slot] > value) slot--;
  return slot;
}

// The distance slot of a distance of 1 or more.
int DistanceSlotOf(uint32_t distance);

inline int ShortSlotOf(uint32_t distance) {
  int slot = 7;
  while (kShortBase[slot] + 1u > distance) slot--;
  return slot;
}
