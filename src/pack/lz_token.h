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

// The length slot of each value a length's code takes (0 to 255), tabled: the writer takes it per match.
struct LengthSlotTable {
  uint8_t slot[256];
  constexpr LengthSlotTable() : slot() {
    int s = 0;
    for (int value = 0; value < 256; value++) {
      while (s < 27 && kLengthBase[s + 1] <= value) s++;
      slot[value] = static_cast<uint8_t>(s);
    }
  }
};
inline constexpr LengthSlotTable kLengthSlots;

inline int LengthSlotOf(uint32_t value) { return value < 256 ? kLengthSlots.slot[value] : 27; }

// The distance slot of a distance of 1 or more. Inline: the parse prices and the block writer take it per match.
inline int DistanceSlotOf(uint32_t distance) {
  // Four slots without extra bits, two per power of two up to 2^17, then slots of 2^16 and of 2^18 bytes.
  const uint32_t value = distance - 1;
  if (value < 4) return static_cast<int>(value);
  if (value < 0x20000) {
    const int power = 31 - __builtin_clz(value);
    return 2 * power + static_cast<int>((value >> (power - 1)) & 1);
  }
  if (value < 0x100000) return 34 + static_cast<int>((value - 0x20000) >> 16);
  return 48 + static_cast<int>((value - 0x100000) >> 18);
}

inline int ShortSlotOf(uint32_t distance) {
  int slot = 7;
  while (kShortBase[slot] + 1u > distance) slot--;
  return slot;
}
