#include "unpack/huff_table.h"

#include <string.h>

void HuffTable::Build(const uint8_t* lengths, uint32_t count, const uint8_t* extraBits) {
  extraBits_ = extraBits;
  if (count > kMaxSymbols) count = kMaxSymbols;
  // The symbols are counted and sorted in four stretches side by side: consecutive symbols of one length
  // would otherwise wait on one counter, one symbol after another.
  const uint32_t quarter = count / 4;
  const uint32_t from[4] = {0, quarter, 2 * quarter, 3 * quarter};
  uint32_t partial[4][16] = {};
  for (uint32_t i = 0; i < quarter; i++) {
    for (int k = 0; k < 4; k++) partial[k][lengths[from[k] + i] & 15]++;
  }
  for (uint32_t s = 4 * quarter; s < count; s++) partial[3][lengths[s] & 15]++;
  uint32_t counts[16];
  for (int len = 0; len < 16; len++) counts[len] = partial[0][len] + partial[1][len] + partial[2][len] + partial[3][len];
  memset(symbols, 0, count * sizeof(symbols[0]));

  counts[0] = 0;
  limits[0] = 0;
  starts[0] = 0;
  uint32_t cursor[4][16];
  uint32_t n = 0;
  for (uint32_t len = 1; len < 16; len++) {
    n = 2 * (n + counts[len]);
    uint32_t limit = n << (15 - len);
    if (limit > 0xFFFF) limit = 0xFFFF;
    limits[len] = limit;
    starts[len] = starts[len - 1] + counts[len - 1];
    // Within a length, the symbols of a stretch follow those of the stretches before it.
    cursor[0][len] = starts[len];
    for (int k = 1; k < 4; k++) cursor[k][len] = cursor[k - 1][len] + partial[k - 1][len];
  }
  for (uint32_t i = 0; i < quarter; i++) {
    for (int k = 0; k < 4; k++) {
      const uint32_t sym = from[k] + i;
      const uint32_t len = lengths[sym] & 15;
      if (len != 0) symbols[cursor[k][len]++] = sym;
    }
  }
  for (uint32_t sym = 4 * quarter; sym < count; sym++) {
    const uint32_t len = lengths[sym] & 15;
    if (len != 0) symbols[cursor[3][len]++] = sym;
  }
  symbolCount = count;

  // The quick table: each code of up to quickBits bits fills the entries it prefixes. Such codes occupy
  // one stretch from the start; the entries after it (longer codes, or no code) stay 0. Codes that do not
  // fit in the space (an over-full list) are left out, as the ladder never reaches them either.
  uint32_t filled = 0;
  const uint32_t quickShift = 16 - quickBits_;
  for (uint32_t len = 1; len <= quickBits_; len++) {
    const uint32_t step = 1u << (16 - len);
    const uint32_t spread = step >> quickShift;
    for (uint32_t j = 0; j < counts[len]; j++) {
      const uint32_t value = limits[len - 1] + j * step;
      if (value >= limits[len]) break;
      const uint32_t symbol = symbols[starts[len] + j];
      const uint32_t entry = symbol | len << 16 | (extraBits != nullptr ? uint32_t(extraBits[symbol]) : 0u) << 24;
      uint32_t* to = quick + (value >> quickShift);
      for (uint32_t k = 0; k < spread; k++) to[k] = entry;
      filled = (value >> quickShift) + spread;
    }
  }
  memset(quick + filled, 0, ((1u << quickBits_) - filled) * sizeof(quick[0]));
}

void HuffTable::Clear() {
  extraBits_ = nullptr;
  symbolCount = 0;
  memset(limits, 0, sizeof(limits));
  memset(starts, 0, sizeof(starts));
  memset(symbols, 0, sizeof(symbols));
  memset(quick, 0, (1u << quickBits_) * sizeof(quick[0]));
}
