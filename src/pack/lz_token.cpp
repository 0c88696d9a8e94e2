#include "pack/lz_token.h"

int DistanceSlotOf(uint32_t distance) {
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
