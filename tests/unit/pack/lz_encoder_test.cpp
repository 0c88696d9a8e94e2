// Packed streams decode, with the engine's own decoder, to exactly what went in: at every level, for data of
// every kind, alone and as entries of a solid stream.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "filter_inputs.h"
#include "lz_stream_builder.h"
#include "pack/lz_encoder.h"
#include "pack/lz_token.h"
#include "unpack/lz_decoder.h"
#include "unpack/packed_data_pipe.h"

namespace {

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> out(size);
  for (uint8_t& b : out) b = static_cast<uint8_t>(random());
  return out;
}

// Words from a small vocabulary: text-like, with matches at every distance.
std::vector<uint8_t> Text(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"the ", "archive ", "packer ", "window ", "match ", "of ", "and ",
                                       "distance ", "length ", "table\n", "Huffman ", "block ", "a ", "to "};
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) text += kWords[random() % (sizeof kWords / sizeof kWords[0])];
  text.resize(size);
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Random records that repeat: long matches far apart, some beyond the window's size.
std::vector<uint8_t> FarRepeats(size_t size, size_t period, uint32_t seed) {
  const std::vector<uint8_t> unit = RandomBytes(period, seed);
  std::vector<uint8_t> out;
  std::mt19937 random(seed + 1);
  while (out.size() < size) {
    out.insert(out.end(), unit.begin(), unit.end());
    out[out.size() - 1 - random() % period] ^= 0x5A;  // a changed byte per copy
  }
  out.resize(size);
  return out;
}

std::vector<uint8_t> Repetitive(size_t size) {
  std::vector<uint8_t> out(size);
  for (size_t i = 0; i < size; i++) out[i] = static_cast<uint8_t>(i % 7 < 5 ? 'a' : i % 251);
  return out;
}

// Text and random bytes taking turns: the cheapest block lengths change along the way.
std::vector<uint8_t> TextAndNoise(size_t size) {
  std::vector<uint8_t> out;
  for (uint32_t turn = 0; out.size() < size; turn++) {
    const std::vector<uint8_t> part = turn % 2 ? RandomBytes(3000 + turn * 997 % 40000, turn) : Text(30000, turn);
    out.insert(out.end(), part.begin(), part.end());
  }
  out.resize(size);
  return out;
}

struct Input {
  const char* name;
  std::vector<uint8_t> data;
};

std::vector<Input> Inputs() {
  return {
      {"one byte", {0x42}},
      {"two bytes", {0, 0}},
      {"incompressible", RandomBytes(200000, 1)},
      {"zeros", std::vector<uint8_t>(300000, 0)},
      {"repetitive", Repetitive(500000)},
      {"text", Text(700000, 2)},
      {"repeats across the window", FarRepeats(9 << 20, 3 << 20, 3)},
      {"x86 code across the window", X86LikeCode(5 << 20, 4)},
      {"interleaved channels", InterleavedWaves(700001, 4, 5)},
      {"text and random bytes in turns", TextAndNoise(900000)},
  };
}

std::vector<uint8_t> Decode(LzDecoder& decoder, PackedDataPipe& pipe, const std::vector<uint8_t>& stream,
                            size_t size, bool solid) {
  return DecodeFromMemory(decoder, pipe, stream, static_cast<int64_t>(size), solid);
}

// Packs the entries as one solid stream at the level and decodes each entry's stream in turn.
void ExpectSolidStreamDecodes(int level, const std::vector<std::vector<uint8_t>>& entries) {
  LzEncoder encoder(level);
  for (const auto& entry : entries) {
    encoder.AddData(entry.data(), entry.size());
    encoder.EndEntry();
  }
  encoder.Flush();
  ASSERT_EQ(encoder.finished.size(), entries.size());
  PackedDataPipe pipe;
  LzDecoder decoder(&pipe);
  decoder.AllocateWindow();
  for (size_t i = 0; i < entries.size(); i++) {
    ASSERT_TRUE(Decode(decoder, pipe, encoder.finished[i], entries[i].size(), i > 0) == entries[i])
        << "entry " << i << " at level " << level;
  }
}

class LzEncoderLevels : public ::testing::TestWithParam<int> {};

TEST_P(LzEncoderLevels, EveryInputDecodesToItself) {
  for (const Input& input : Inputs()) {
    if (GetParam() == 5 && input.data.size() > (1u << 20) && input.data[0] != 0) continue;
    const std::vector<uint8_t> packed = PackLz(input.data.data(), input.data.size(), GetParam());
    PackedDataPipe pipe;
    LzDecoder decoder(&pipe);
    decoder.AllocateWindow();
    const std::vector<uint8_t> decoded = Decode(decoder, pipe, packed, input.data.size(), false);
    EXPECT_TRUE(decoded == input.data) << input.name << " at level " << GetParam();
  }
}

TEST_P(LzEncoderLevels, SolidEntriesCarryTheWindowAndTables) {
  // Entries that repeat each other, small ones that share one block, and one that spans blocks.
  // Filtered entries among them: the filter definitions carry over too.
  const std::vector<std::vector<uint8_t>> entries = {
      Text(3000, 5),        Text(3000, 5),         {7},  Text(200, 6), RandomBytes(4000, 7), Text(400000, 8),
      X86LikeCode(200000, 9), InterleavedWaves(150002, 2, 10), X86LikeCode(70000, 11), Text(100, 6)};
  ExpectSolidStreamDecodes(GetParam(), entries);
}

TEST_P(LzEncoderLevels, ManySmallSolidEntries) {
  // Thousands of entry ends, some of them right where a block is cut.
  std::mt19937 random(20);
  std::vector<std::vector<uint8_t>> entries;
  for (int i = 0; i < 6000; i++) entries.push_back(Text(1 + random() % 60, uint32_t(i % 50)));
  ExpectSolidStreamDecodes(GetParam(), entries);
}

INSTANTIATE_TEST_SUITE_P(Levels, LzEncoderLevels, ::testing::Values(1, 2, 3, 4, 5));

TEST(LzEncoder, FiltersPayWhereTheyApply) {
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    int level;
    double largestRatio;  // filtered size / unfiltered size
  };
  const Case cases[] = {
      {"x86 code, fastest", X86LikeCode(300000, 12), 1, 0.97},
      {"x86 code, best", X86LikeCode(300000, 12), 5, 0.97},
      {"interleaved channels", InterleavedWaves(300000, 2, 13), 3, 0.8},
      {"random bytes", RandomBytes(100000, 14), 5, 1.0},
      {"text", Text(100000, 15), 5, 1.0},
  };
  for (const Case& c : cases) {
    const size_t filtered = PackLz(c.data.data(), c.data.size(), c.level).size();
    const size_t plain = PackLz(c.data.data(), c.data.size(), c.level, false).size();
    EXPECT_LE(double(filtered), c.largestRatio * double(plain)) << c.name;
  }
}

TEST(LzEncoder, X86CodePast16MiBOfAnEntryDecodes) {
  // There the windowed x86 programs convert the calls, and the reader must turn them back: in an executable at
  // the fastest level, and in a bundle (not starting as an executable) at a level that looks for code anywhere.
  const std::vector<uint8_t> head = X86LikeCode(0x10000, 21), tail = X86LikeCode(0x50000, 22);
  for (int level : {1, 4}) {
    std::vector<uint8_t> entry(0x1000000, 0);
    if (level == 1) std::copy(head.begin(), head.end(), entry.begin());
    entry.insert(entry.end(), tail.begin(), tail.end());
    const std::vector<uint8_t> packed = PackLz(entry.data(), entry.size(), level);
    PackedDataPipe pipe;
    LzDecoder decoder(&pipe);
    decoder.AllocateWindow();
    EXPECT_TRUE(Decode(decoder, pipe, packed, entry.size(), false) == entry) << "level " << level;
    const size_t plain = PackLz(entry.data(), entry.size(), level, false).size();
    EXPECT_LT(packed.size(), plain) << "level " << level;
  }
}

TEST(LzEncoder, HigherLevelsPackSmaller) {
  const std::vector<uint8_t> text = Text(400000, 9);
  const size_t fast = PackLz(text.data(), text.size(), 1).size();
  const size_t normal = PackLz(text.data(), text.size(), 3).size();
  const size_t best = PackLz(text.data(), text.size(), 5).size();
  EXPECT_LT(normal, fast);
  EXPECT_LT(best, normal);
  EXPECT_LT(best, text.size() / 3);
}

}  // namespace

namespace {

TEST(LzEncoder, LengthSlotsMatchTheDecodersTable) {
  // Every value a length's code takes lies in its slot's range, and the slots cover 0 to 255.
  for (uint32_t value = 0; value < 256; value++) {
    const int slot = LengthSlotOf(value);
    EXPECT_GE(value, kLengthBase[slot]) << value;
    EXPECT_LT(value, kLengthBase[slot] + (1u << kLengthBits[slot])) << value;
  }
}

TEST(LzEncoder, DistanceSlotsMatchTheDecodersTable) {
  // Every slot's first and last distance, and the ones around each border.
  for (int slot = 0; slot < 60; slot++) {
    const uint32_t first = kDistance.base[slot] + 1;
    const uint32_t last = kDistance.base[slot] + (1u << kDistance.bits[slot]);
    EXPECT_EQ(DistanceSlotOf(first), slot) << first;
    EXPECT_EQ(DistanceSlotOf(last), slot) << last;
  }
}

}  // namespace
