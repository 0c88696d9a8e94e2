#include "unpack/huff_table.h"

#include <string.h>

namespace {

// Marks n slots as codes longer than the quick table covers.
inline void FillLongCodes(uint64_t* to, uint32_t n) {
  static_assert(HuffLongCodeEntry == ~uint64_t(0));
  memset(to, 0xFF, n * sizeof(uint64_t));
}

}  // namespace

// The payloads of a table without its own: the symbol as the value.
constexpr auto kSymbolPayloads = [] {
  struct {
    uint64_t p[HuffTable::kMaxSymbols];
  } t{};
  for (uint32_t s = 0; s < HuffTable::kMaxSymbols; s++) t.p[s] = HuffPayload(s, 0);
  return t;
}();

HuffTable::HuffTable(uint32_t quickBits, const uint64_t* payloads)
    : quickBits_(quickBits), payloads_(payloads != nullptr ? payloads : kSymbolPayloads.p) {
  Clear();
}

template <uint32_t kSpread>
void HuffTable::FillCodes(uint64_t* to, const uint32_t* sym, uint32_t n, uint32_t length, uint32_t firstCode) {
  for (uint32_t j = 0; j < n; j++, to += kSpread) {
    const uint64_t entry = EntryOf(sym[j], length, firstCode + j);
    if (kSpread == 1) {
      *to = entry;
    } else {
      const uint64_t pair[2] = {entry, entry};
      for (uint32_t k = 0; k < kSpread; k += 2) memcpy(to + k, pair, sizeof(pair));
    }
  }
}

void HuffTable::Build(const uint8_t* lengths, uint32_t count) {
  if (count > kMaxSymbols) count = kMaxSymbols;
  uint32_t counts[16];
  SortSymbols(lengths, count, counts);
  symbolCount = count;
  FillQuickTable(counts);
}

void HuffTable::SortSymbols(const uint8_t* lengths, uint32_t count, uint32_t* counts) {
  // The symbols are counted and sorted in four stretches side by side (the few left over join the last):
  // consecutive symbols of one length would otherwise wait on one counter, one symbol after another.
  const uint32_t quarter = count / 4;
  const uint8_t* const l0 = lengths;
  const uint8_t* const l1 = lengths + quarter;
  const uint8_t* const l2 = lengths + 2 * quarter;
  const uint8_t* const l3 = lengths + 3 * quarter;
  uint8_t c0[16] = {}, c1[16] = {}, c2[16] = {}, c3[16] = {};  // at most 77 symbols each
  for (uint32_t i = 0; i < quarter; i++) {
    c0[l0[i] & 15]++;
    c1[l1[i] & 15]++;
    c2[l2[i] & 15]++;
    c3[l3[i] & 15]++;
  }
  for (uint32_t i = quarter; i < count - 3 * quarter; i++) c3[l3[i] & 15]++;

  limits[0] = 0;
  starts[0] = 0;
  uint32_t n = 0;
  for (uint32_t len = 1; len < 16; len++) {
    counts[len] = uint32_t(c0[len]) + c1[len] + c2[len] + c3[len];
    n = 2 * (n + counts[len]);
    uint32_t limit = n << (15 - len);
    if (limit > 0xFFFF) limit = 0xFFFF;
    limits[len] = limit;
    starts[len] = len == 1 ? 0 : starts[len - 1] + counts[len - 1];
  }
  const uint32_t coded = starts[15] + counts[15];
  // Within a length, the symbols of a stretch follow those of the stretches before it. Symbols without a
  // code are sorted after all the others, where they are then overwritten with zeros.
  uint16_t k0[16], k1[16], k2[16], k3[16];
  for (uint32_t len = 0; len < 16; len++) {
    k0[len] = static_cast<uint16_t>(len == 0 ? coded : starts[len]);
    k1[len] = static_cast<uint16_t>(k0[len] + c0[len]);
    k2[len] = static_cast<uint16_t>(k1[len] + c1[len]);
    k3[len] = static_cast<uint16_t>(k2[len] + c2[len]);
  }
  for (uint32_t i = 0; i < quarter; i++) {
    symbols[k0[l0[i] & 15]++] = i;
    symbols[k1[l1[i] & 15]++] = quarter + i;
    symbols[k2[l2[i] & 15]++] = 2 * quarter + i;
    symbols[k3[l3[i] & 15]++] = 3 * quarter + i;
  }
  for (uint32_t i = quarter; i < count - 3 * quarter; i++) symbols[k3[l3[i] & 15]++] = 3 * quarter + i;
  memset(symbols + coded, 0, (count - coded) * sizeof(symbols[0]));
}

void HuffTable::FillQuickTable(const uint32_t* counts) {
  // The quick table: the codes of each length up to quickBits take one stretch of slots, right after the
  // shorter ones, each code as many slots as it prefixes. The slots after them (longer codes, or no code)
  // send the lookup down the ladder. Codes that do not fit in the space (an over-full list) are left out,
  // as the ladder never reaches them either.
  const uint32_t quickShift = 16 - quickBits_;
  uint32_t filled = 0;
  for (uint32_t len = 1; len <= quickBits_; len++) {
    if (counts[len] == 0) continue;
    const uint32_t first = limits[len - 1];
    if (first >= limits[len]) continue;
    // Codes of this length that fit below the limit; the limit is a multiple of their step unless capped.
    uint32_t fitting = (limits[len] - first + (1u << (16 - len)) - 1) >> (16 - len);
    if (fitting > counts[len]) fitting = counts[len];
    const uint32_t spread = 1u << (quickBits_ - len);
    const uint32_t firstCode = first >> (16 - len);
    uint64_t* to = quick + (first >> quickShift);
    const uint32_t* sym = symbols + starts[len];
    // The usual spreads get a loop of their own, whose stores take no branch that could go wrong.
    switch (spread) {
      case 1:
        FillCodes<1>(to, sym, fitting, len, firstCode);
        break;
      case 2:
        FillCodes<2>(to, sym, fitting, len, firstCode);
        break;
      case 4:
        FillCodes<4>(to, sym, fitting, len, firstCode);
        break;
      case 8:
        FillCodes<8>(to, sym, fitting, len, firstCode);
        break;
      default:
        for (uint32_t j = 0; j < fitting; j++, to += spread) {
          const uint64_t entry = EntryOf(sym[j], len, firstCode + j);
          const uint64_t pair[2] = {entry, entry};
          for (uint32_t k = 0; k < spread; k += 2) memcpy(to + k, pair, sizeof(pair));
        }
        break;
    }
    filled = (first >> quickShift) + fitting * spread;
  }
  FillLongCodes(quick + filled, (1u << quickBits_) - filled);
}

void HuffTable::Clear() {
  symbolCount = 0;
  memset(limits, 0, sizeof(limits));
  memset(starts, 0, sizeof(starts));
  memset(symbols, 0, sizeof(symbols));
  FillLongCodes(quick, 1u << quickBits_);
}
