/*
 * Checks Crc32Update against a known check value and against a slow CRC computed bit by bit. Each
 * parameterised case runs twice, with all processor features allowed and with none, selected
 * through the feature mask that SetUp sets and TearDown restores. The function takes and returns
 * the raw running value: callers start with all ones, may feed the data in pieces, and invert the
 * result themselves.
 */
#include "crypt/crc32.h"

#include <gtest/gtest.h>

#include <vector>

#include "crypt/cpu_features.h"

namespace {

// Bit by bit, straight from the polynomial: shares nothing with the tables or the folding.
uint32_t BitwiseCrc(uint32_t crc, const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; i++) {
    crc ^= data[i];
    // 0 - (crc & 1) is all ones when the lowest bit is set and zero otherwise, so the polynomial
    // is applied without a branch.
    for (int bit = 0; bit < 8; bit++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return crc;
}

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> data(size);
  uint32_t x = 12345;
  for (auto& b : data) {
    x = x * 1103515245u + 12345u;
    b = uint8_t(x >> 16);
  }
  return data;
}

// Every case runs on the portable tables and, where the processor has it, on the carry-less multiply.
class Crc32Test : public testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override { MaskCpuFeatures(GetParam()); }
  void TearDown() override { MaskCpuFeatures(~0u); }
};

TEST_P(Crc32Test, CheckValueOfTheNineDigits) { EXPECT_EQ(~Crc32Update(0xFFFFFFFFu, "123456789", 9), 0xCBF43926u); }

TEST_P(Crc32Test, ZeroCountLeavesTheValue) {
  EXPECT_EQ(Crc32Update(0x12345678u, nullptr, 0), 0x12345678u);
  EXPECT_EQ(Crc32Update(0xFFFFFFFFu, "x", 0), 0xFFFFFFFFu);
}

TEST_P(Crc32Test, MatchesTheBitwiseRuleForEverySizeAndAlignment) {
  const std::vector<uint8_t> data = Pattern(5000);
  // The sizes lie on and around 8, 16, 64 and 128. The furthest read ends at 7 + 4099 = 4106,
  // within the 5000 bytes.
  for (size_t size : {1, 7, 8, 15, 16, 63, 64, 65, 79, 127, 128, 200, 1000, 4099}) {
    for (size_t offset = 0; offset < 8; offset++) {
      EXPECT_EQ(Crc32Update(0xFFFFFFFFu, data.data() + offset, uint32_t(size)),
                BitwiseCrc(0xFFFFFFFFu, data.data() + offset, size))
          << "size " << size << " offset " << offset;
    }
  }
}

TEST_P(Crc32Test, SplittingIntoCallsGivesTheSameValue) {
  const std::vector<uint8_t> data = Pattern(3000);
  const uint32_t whole = Crc32Update(0xFFFFFFFFu, data.data(), uint32_t(data.size()));
  struct Split {
    std::vector<size_t> pieces;  // the last piece takes the rest
  };
  // The list includes empty pieces, and {2999} leaves a single byte for the final call.
  const Split splits[] = {{{1}}, {{3, 5, 64}}, {{7, 129, 1}}, {{64, 64, 64}}, {{2999}}, {{0, 0, 1500}}};
  for (const Split& split : splits) {
    uint32_t crc = 0xFFFFFFFFu;
    size_t at = 0;
    for (size_t piece : split.pieces) {
      crc = Crc32Update(crc, data.data() + at, uint32_t(piece));
      at += piece;
    }
    crc = Crc32Update(crc, data.data() + at, uint32_t(data.size() - at));
    EXPECT_EQ(crc, whole) << "first piece " << split.pieces[0];
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, Crc32Test, testing::Values(~0u, 0u), [](const testing::TestParamInfo<uint32_t>& info) {
  return info.param == 0 ? "Portable" : "Accelerated";
});

}  // namespace
