/*
 * Fills the shared table set in one pass whose order matters: powers and logarithms first, then
 * both S-boxes from them, and last the inverse round tables, which read the finished inverse
 * S-box.
 */
#include "crypt/aes_tables.h"

AesTables aesTables;

namespace {

inline uint8_t Rotl8(uint8_t x, int n) { return uint8_t((x << n) | (x >> (8 - n))); }

}  // namespace

void BuildAesTables() {
  // Powers of the generator 3 modulo x^8 + x^4 + x^3 + x + 1 (0x11B), and their logarithms.
  uint8_t antilog[256];
  uint8_t logarithm[256] = {};
  uint8_t x = 1;
  for (int i = 0; i < 255; i++) {
    antilog[i] = x;
    logarithm[x] = uint8_t(i);
    // Multiplies by 3 as x ^ 2x, folding an overflowing top bit back as 0x1B: 0x80 gives 0x80 ^
    // 0x1B = 0x9B.
    x ^= uint8_t((x << 1) ^ ((x & 0x80) ? 0x1B : 0));
  }
  antilog[255] = antilog[0];
  auto multiply = [&](uint8_t a, uint8_t b) -> uint8_t {
    return (a == 0 || b == 0) ? 0 : antilog[(logarithm[a] + logarithm[b]) % 255];
  };

  for (int i = 0; i < 256; i++) {
    // Negating the logarithm inverts; the modulo turns 255 into 0 for i = 1. Zero has no
    // logarithm, so it maps to itself.
    uint8_t inverse = i == 0 ? 0 : antilog[(255 - logarithm[i]) % 255];
    uint8_t s = inverse ^ Rotl8(inverse, 1) ^ Rotl8(inverse, 2) ^ Rotl8(inverse, 3) ^ Rotl8(inverse, 4) ^ 0x63;
    aesTables.sbox[i] = s;
    aesTables.inverseSbox[s] = uint8_t(i);
  }
  uint8_t rc = 1;
  for (int i = 0; i < 10; i++) {
    aesTables.roundConstants[i] = rc;
    rc = uint8_t((rc << 1) ^ ((rc & 0x80) ? 0x1B : 0));
  }
  for (int i = 0; i < 256; i++) {
    uint8_t y = aesTables.inverseSbox[i];
    uint32_t column = uint32_t(multiply(y, 0x0E)) | uint32_t(multiply(y, 0x09)) << 8 |
                      uint32_t(multiply(y, 0x0D)) << 16 | uint32_t(multiply(y, 0x0B)) << 24;
    aesTables.inverseRound[0][i] = column;
    for (int r = 1; r < 4; r++) aesTables.inverseRound[r][i] = (column << (8 * r)) | (column >> (32 - 8 * r));
  }
}
