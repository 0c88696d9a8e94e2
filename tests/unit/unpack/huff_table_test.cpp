#include "unpack/huff_table.h"

#include <gtest/gtest.h>

#include <vector>

#include "lz_stream_builder.h"

namespace {

// Decodes a 16-bit pattern placed at the start of a reader; returns the symbol and the bits consumed.
struct Decoded {
  uint32_t symbol;
  uint32_t bits;
};
Decoded DecodePattern(const HuffTable& table, uint32_t pattern) {
  BitReader reader;
  const uint8_t bytes[3] = {static_cast<uint8_t>(pattern >> 8), static_cast<uint8_t>(pattern), 0};
  reader.Load(bytes, 3);
  const uint32_t symbol = table.DecodeSymbol(reader);
  return {symbol, static_cast<uint32_t>(reader.bytePos * 8 + reader.bitPos)};
}

TEST(HuffTable, CanonicalCodesDecodeToTheirSymbols) {
  struct Case {
    const char* name;
    std::vector<uint8_t> lengths;
  };
  const std::vector<Case> cases = {
      {"two symbols", {1, 1}},
      {"mixed lengths with gaps", {3, 0, 2, 3, 0, 2, 4, 4, 3}},
      {"fifteen-bit codes", [] {
         std::vector<uint8_t> l(20);
         for (int i = 0; i < 14; i++) l[i] = static_cast<uint8_t>(i + 1);
         l[14] = 15;
         l[15] = 15;
         return l;
       }()},
      {"uniform main alphabet", std::vector<uint8_t>(299, 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HuffTable table;
    table.Build(c.lengths.data(), static_cast<uint32_t>(c.lengths.size()));
    const CanonicalCode code(c.lengths);
    for (uint32_t s = 0; s < c.lengths.size(); s++) {
      if (c.lengths[s] == 0) continue;
      const uint32_t pattern = code.codes[s] << (16 - c.lengths[s]);
      const Decoded d = DecodePattern(table, pattern | ((1u << (16 - c.lengths[s])) - 1) * (s & 1));
      EXPECT_EQ(d.symbol, s);
      EXPECT_EQ(d.bits, c.lengths[s]);
    }
  }
}

TEST(HuffTable, DegenerateTablesStayInTheirAlphabet) {
  struct Probe {
    uint32_t pattern;
    uint32_t symbol;
    uint32_t bits;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> lengths;
    std::vector<Probe> probes;
  };
  const std::vector<Case> cases = {
      // One used symbol of length 1: bit 0 is its code. Bit 1 runs past the last code and takes 15 bits:
      // the first few patterns index the cleared entries (symbol 0), the rest fall outside the alphabet,
      // where the first entry (the used symbol) answers.
      {"single symbol of length 1",
       {0, 0, 1, 0},
       {{0x0000, 2, 1}, {0x7FFF, 2, 1}, {0x8000, 0, 15}, {0x8005, 0, 15}, {0x8006, 2, 15}, {0xFFFF, 2, 15}}},
      {"all lengths zero", std::vector<uint8_t>(20, 0), {{0x0000, 0, 15}, {0x1234, 0, 15}, {0xFFFF, 0, 15}}},
      // Over-full: three codes of length 1. The third has no room; all patterns decode to the first two.
      {"over-full", {1, 1, 1}, {{0x0000, 0, 1}, {0x8000, 1, 1}, {0xFFFF, 1, 1}}},
      // Only the high nibble counts.
      {"length bytes use their low 4 bits", {0x11, 0xF1}, {{0x0000, 0, 1}, {0x8000, 1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HuffTable table;
    table.Build(c.lengths.data(), static_cast<uint32_t>(c.lengths.size()));
    for (const Probe& p : c.probes) {
      const Decoded d = DecodePattern(table, p.pattern);
      EXPECT_EQ(d.symbol, p.symbol) << std::hex << p.pattern;
      EXPECT_EQ(d.bits, p.bits) << std::hex << p.pattern;
    }
  }
}

TEST(HuffTable, ClearedTableDecodesZeroIn15Bits) {
  HuffTable table;
  const std::vector<uint8_t> lengths(60, 6);
  table.Build(lengths.data(), 60);
  table.Clear();
  EXPECT_EQ(DecodePattern(table, 0x0000).symbol, 0u);
  EXPECT_EQ(DecodePattern(table, 0xABCD).bits, 15u);
}

// The quick lookup must give exactly what the ladder gives for every pattern, whatever the lengths
// (complete, incomplete and over-full lists, long and short codes) and whatever the quick table's size;
// with payloads, the quick entry must be the very entry the long-code lookup makes.
TEST(HuffTable, QuickLookupAgreesWithTheLadderOnEveryPattern) {
  uint32_t seed = 99;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  std::vector<uint64_t> payloads(HuffTable::kMaxSymbols);
  for (int round = 0; round < 200; round++) {
    const uint32_t count = round % 3 == 0 ? 299 : 2 + next() % 60;
    std::vector<uint8_t> lengths(count);
    const uint32_t maxLength = 1 + round % 15;
    for (uint8_t& l : lengths) l = static_cast<uint8_t>(next() % 4 == 0 ? 0 : 1 + next() % maxLength);
    for (uint64_t& p : payloads)
      p = HuffPayload(next() % 5000, next() % 8, next() % 15, next() % 2 == 0, static_cast<uint8_t>(next()));
    payloads[0] = HuffPayload(7, 1);
    const uint32_t quickBits = 7 + round % 4;
    HuffTable table(quickBits);
    table.Build(lengths.data(), count);
    HuffTable withPayloads(quickBits, payloads.data());
    withPayloads.Build(lengths.data(), count);
    for (uint32_t peek = 0; peek < 0x10000; peek++) {
      uint32_t quickLength, ladderLength;
      const uint32_t quick = table.Decode(peek, quickLength);
      const uint32_t ladder = table.DecodeByLadder(peek, ladderLength);
      ASSERT_EQ(quick, ladder) << "round " << round << " peek " << peek;
      ASSERT_EQ(quickLength, ladderLength) << "round " << round << " peek " << peek;
      ASSERT_LT(quick, count);
      const uint64_t entry = withPayloads.quick[peek >> (16 - quickBits)];
      if (HuffKind(entry) != HuffLongCode) {
        ASSERT_EQ(entry, withPayloads.LookupLong(peek)) << "round " << round << " peek " << peek;
      }
    }
  }
}

// An entry gives its base plus the extra bits after the code, read as one number, and consumes both;
// codes inside the quick table and longer ones alike.
TEST(HuffTable, EntriesAddTheExtraBitsToTheBase) {
  // Symbol 0: 1 bit; symbol 1: 2 bits; symbol 2: 12 bits (beyond the quick table); the rest unused.
  std::vector<uint8_t> lengths = {1, 2, 12, 0};
  const uint64_t payloads[4] = {HuffPayload(0, 0), HuffPayload(100, 3, 5, true), HuffPayload(70000, 4, 14, true),
                                HuffPayload(0, 0)};
  HuffTable table(8, payloads);
  table.Build(lengths.data(), 4);
  const CanonicalCode code(lengths);
  struct Case {
    uint32_t symbol;
    uint32_t extraBits;
    uint32_t base;
    uint32_t kind;
  };
  for (const Case c : {Case{1, 5, 100, 3}, Case{2, 14, 70000, 4}}) {
    const uint32_t length = lengths[c.symbol];
    for (uint32_t extra : {0u, 1u, (1u << c.extraBits) / 2 + 3, (1u << c.extraBits) - 1}) {
      SCOPED_TRACE(testing::Message() << "symbol " << c.symbol << " extra " << extra);
      // The code and its extra bits at the top of 32 bits, then ones, which must not leak in.
      const uint32_t consumed = length + c.extraBits;
      const uint64_t stream = (uint64_t(code.codes[c.symbol] << c.extraBits | extra) << (32 - consumed) |
                               ((1u << (32 - consumed)) - 1)) << 32;
      const uint64_t entry = table.Lookup(static_cast<uint32_t>(stream >> 48));
      EXPECT_EQ(HuffKind(entry), c.kind);
      ASSERT_EQ(HuffBits(entry), consumed);
      const uint32_t top = static_cast<uint32_t>(stream >> (64 - consumed));
      EXPECT_EQ(HuffValue(entry) + top, c.base + extra);
    }
  }
}

}  // namespace
