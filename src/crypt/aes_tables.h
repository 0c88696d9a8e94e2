// The AES tables, computed from the field arithmetic on first use; none of them is stored in the program.
#pragma once

#include <stdint.h>

struct AesTables {
  uint8_t sbox[256];  // sbox[0] is 0x63 once built, 0 before
  uint8_t inverseSbox[256];
  uint8_t roundConstants[10];
  // One inverse round for a byte of row r: InvMixColumns of the column that holds inverseSbox[x] in row r,
  // as a little-endian column word (row 0 in the low byte).
  uint32_t inverseRound[4][256];
};

extern AesTables aesTables;

void BuildAesTables();
