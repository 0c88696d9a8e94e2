#include "crypt/crc32.h"

#include <stddef.h>

#include "crypt/cpu_features.h"

namespace {

// crcTable[0] is the byte table; crcTable[k][i] is crcTable[0][i] carried k more zero bytes, so that eight
// bytes are folded with eight independent lookups instead of a chain of eight.
uint32_t crcTable[8][256];

void BuildCrcTable() {
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; bit++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    crcTable[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; i++)
    for (int k = 1; k < 8; k++) crcTable[k][i] = (crcTable[k - 1][i] >> 8) ^ crcTable[0][crcTable[k - 1][i] & 0xFF];
}

inline uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

uint32_t Crc32Update(uint32_t crc, const void* data, uint32_t size) {
  // Entry 1 is never 0 once the table is built.
  if (crcTable[0][1] == 0) BuildCrcTable();
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (size >= 64 && (CpuFeatures() & CpuClmul) != 0) return Crc32Clmul(crc, p, size);
  for (; size != 0 && (reinterpret_cast<uintptr_t>(p) & 7) != 0; size--, p++)
    crc = (crc >> 8) ^ crcTable[0][(crc ^ *p) & 0xFF];
  for (; size >= 8; size -= 8, p += 8) {
    uint32_t low = crc ^ LoadLe32(p);
    uint32_t high = LoadLe32(p + 4);
    crc = crcTable[7][low & 0xFF] ^ crcTable[6][(low >> 8) & 0xFF] ^ crcTable[5][(low >> 16) & 0xFF] ^
          crcTable[4][low >> 24] ^ crcTable[3][high & 0xFF] ^ crcTable[2][(high >> 8) & 0xFF] ^
          crcTable[1][(high >> 16) & 0xFF] ^ crcTable[0][high >> 24];
  }
  for (; size != 0; size--, p++) crc = (crc >> 8) ^ crcTable[0][(crc ^ *p) & 0xFF];
  return crc;
}
