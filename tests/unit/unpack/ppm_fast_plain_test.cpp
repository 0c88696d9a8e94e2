// The model's fast paths against its plain twin: both decode the same streams, and every byte, every failure
// and the whole model memory afterwards must agree. Streams cover the shapes the fast paths treat apart:
// bytes found in the deepest context, binary contexts, escapes through masked contexts, rescaling, and model
// restarts when the memory runs out; damaged copies of them cover the failures.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "ppm_plain_decoder.h"
#include "ppm_test_encoder.h"
#include "ppm_test_input.h"
#include "unpack/ppm_model.h"

namespace {

struct TwinCase {
  const char* name;
  int order;
  int memoryByte;
  Kind kind;
  size_t length;
  uint32_t seed;
  bool restarts;  // the input is large enough to exhaust the memory
};

class PpmFastPlain : public ::testing::TestWithParam<TwinCase> {
 protected:
  // The case's input as one block, with room after it for the range decoder's reads past the end.
  static std::vector<uint8_t> Encode(const TwinCase& c, const std::vector<uint8_t>& input, int* restarts = nullptr) {
    PpmTestEncoder encoder;
    encoder.StartNewModel(c.order, c.memoryByte);
    for (const uint8_t b : input) encoder.Encode(b);
    encoder.Finish();
    if (restarts != nullptr) *restarts = encoder.restarts;
    encoder.out.resize(encoder.out.size() + 64, 0);
    return encoder.out;
  }

  // Decodes up to `count` bytes with both, stopping at the first failure; -1 ends each list.
  static void DecodeBoth(const std::vector<uint8_t>& packed, size_t count, std::vector<int>& fast,
                         std::vector<int>& plain, PpmModel& fastModel, PpmModel& plainModel) {
    MemoryInput fastInput(packed);
    MemoryInput plainInput(packed);
    PpmPlainDecoder twin(plainModel);
    int escapeFast = 2, escapePlain = 2;
    ASSERT_EQ(fastModel.StartBlock(fastInput.input, escapeFast), twin.StartBlock(plainInput.input, escapePlain));
    for (size_t i = 0; i < count; i++) {
      const int a = fastModel.NextByte();
      const int b = twin.NextByte();
      fast.push_back(a);
      plain.push_back(b);
      if (a < 0 || b < 0) break;
    }
  }

  // As DecodeBoth, but the fast side takes runs as the LZ decoder does: rooms of varied length, a stop byte
  // (listed as decoded, as the LZ decoder then reads its control code byte by byte) and a refill whenever a
  // run pauses past the input border. The twin decodes byte by byte.
  static void DecodeBothInRuns(const std::vector<uint8_t>& packed, size_t count, int stopByte, uint32_t seed,
                               std::vector<int>& fast, std::vector<int>& plain, PpmModel& fastModel,
                               PpmModel& plainModel) {
    MemoryInput fastInput(packed);
    MemoryInput plainInput(packed);
    PpmPlainDecoder twin(plainModel);
    int escapeFast = 2, escapePlain = 2;
    ASSERT_EQ(fastModel.StartBlock(fastInput.input, escapeFast), twin.StartBlock(plainInput.input, escapePlain));
    std::vector<uint8_t> run(4096);
    while (fast.size() < count) {
      // Mostly long runs, now and then a single byte.
      const uint32_t r = NextRandom(seed);
      uint32_t room = r % 4 == 0 ? 1 : 1 + r % static_cast<uint32_t>(run.size());
      if (room > count - fast.size()) room = static_cast<uint32_t>(count - fast.size());
      uint32_t stored = 0;
      const PpmModel::RunEnd end = fastModel.DecodeRun(run.data(), room, stopByte, stored);
      ASSERT_LE(stored, room);
      fast.insert(fast.end(), run.begin(), run.begin() + stored);
      if (end == PpmModel::RunEnd::Damaged) {
        fast.push_back(-1);
        break;
      }
      if (end == PpmModel::RunEnd::Stop) {
        fast.push_back(stopByte);
      } else {
        ASSERT_TRUE(stored == room || fastInput.input.reader.bytePos > fastInput.input.refillBorder);
        ASSERT_GT(stored, 0u);
      }
      if (fastInput.input.reader.bytePos > fastInput.input.refillBorder) fastInput.input.RefillInput();
    }
    for (size_t i = 0; i < fast.size(); i++) {
      const int b = twin.NextByte();
      plain.push_back(b);
      if (b < 0) break;
    }
  }

  static void ExpectSameModel(const PpmModel& a, const PpmModel& b) {
    const PpmArena& x = a.Arena();
    const PpmArena& y = b.Arena();
    ASSERT_EQ(x.size, y.size);
    EXPECT_EQ(x.textTop, y.textTop);
    EXPECT_EQ(x.unitsFloor, y.unitsFloor);
    EXPECT_EQ(x.lowFree, y.lowFree);
    EXPECT_EQ(x.highFree, y.highFree);
    EXPECT_EQ(memcmp(x.sizeLists, y.sizeLists, sizeof x.sizeLists), 0);
    EXPECT_EQ(a.CurrentContext(), b.CurrentContext());
    EXPECT_EQ(memcmp(x.base, y.base, x.memEnd), 0) << "model memory differs";
  }
};

TEST_P(PpmFastPlain, SameBytesAndSameModel) {
  const TwinCase& c = GetParam();
  const std::vector<uint8_t> input = MakeInput(c.kind, c.length, c.seed);
  int restarts = 0;
  const std::vector<uint8_t> packed = Encode(c, input, &restarts);
  EXPECT_EQ(restarts > 0, c.restarts) << restarts << " restarts";
  PpmModel fastModel, plainModel;
  std::vector<int> fast, plain;
  DecodeBoth(packed, input.size(), fast, plain, fastModel, plainModel);
  ASSERT_EQ(fast, plain);
  ASSERT_EQ(fast, std::vector<int>(input.begin(), input.end()));
  ExpectSameModel(fastModel, plainModel);
}

TEST_P(PpmFastPlain, DamagedCopiesFailAtTheSameByte) {
  const TwinCase& c = GetParam();
  const std::vector<uint8_t> input = MakeInput(c.kind, c.length / 4, c.seed);
  const std::vector<uint8_t> packed = Encode(c, input);
  uint32_t seed = c.seed;
  for (int copy = 0; copy < 6; copy++) {
    std::vector<uint8_t> damaged = packed;
    // Past the header (2 bytes) and the coder's first word, so that the block is still accepted.
    for (int k = 0; k < 1 + copy; k++) damaged[6 + NextRandom(seed) % (packed.size() - 70)] ^= 1 << (copy % 8);
    PpmModel fastModel, plainModel;
    std::vector<int> fast, plain;
    DecodeBoth(damaged, input.size(), fast, plain, fastModel, plainModel);
    ASSERT_EQ(fast, plain) << "copy " << copy;
    // After a failure the model is abandoned (the LZ decoder resets it), so only a model that is still in
    // use must agree.
    if (fast.back() >= 0) ExpectSameModel(fastModel, plainModel);
    // The same copy taken in runs, which end at the first byte of the data as at an escape byte.
    PpmModel runModel, twinModel;
    std::vector<int> runs, twin;
    DecodeBothInRuns(damaged, input.size(), input[0], seed, runs, twin, runModel, twinModel);
    ASSERT_EQ(runs, twin) << "copy " << copy << " in runs";
    if (runs.back() >= 0) ExpectSameModel(runModel, twinModel);
  }
}

TEST_P(PpmFastPlain, RunsGiveTheSameBytesAndModel) {
  const TwinCase& c = GetParam();
  const std::vector<uint8_t> input = MakeInput(c.kind, c.length, c.seed);
  const std::vector<uint8_t> packed = Encode(c, input);
  // A byte the data holds, so that runs also end at it.
  const int stopByte = input[input.size() / 3];
  PpmModel fastModel, plainModel;
  std::vector<int> fast, plain;
  DecodeBothInRuns(packed, input.size(), stopByte, c.seed, fast, plain, fastModel, plainModel);
  ASSERT_EQ(fast, plain);
  ASSERT_EQ(fast, std::vector<int>(input.begin(), input.end()));
  ExpectSameModel(fastModel, plainModel);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, PpmFastPlain,
    ::testing::Values(TwinCase{"TextOrder2", 2, 0, Kind::Text, 60000, 1, false},
                      TwinCase{"TextOrder6", 6, 3, Kind::Text, 120000, 2, false},
                      TwinCase{"BinaryOrder4", 4, 0, Kind::Binary, 60000, 3, false},
                      TwinCase{"RunsOrder16Rescaling", 16, 0, Kind::Runs, 120000, 4, false},
                      TwinCase{"MixedOrder8", 8, 1, Kind::Mixed, 120000, 5, false},
                      TwinCase{"TextOrder64Restarts", 64, 0, Kind::Text, 200000, 6, true},
                      TwinCase{"TextOrder25Restarts", 25, 0, Kind::Text, 200000, 7, true}),
    [](const ::testing::TestParamInfo<TwinCase>& info) { return std::string(info.param.name); });

}  // namespace
