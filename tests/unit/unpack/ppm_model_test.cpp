// The PPM model and its block headers. Streams come from the tests' encoder (any length and memory size, so
// that the model runs out of memory and restarts) and from real archives made by another packer.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "crypt/crc32.h"
#include "lz_corpus_entries.h"
#include "ppm_test_encoder.h"
#include "ppm_test_input.h"
#include "unpack/bit_reader.h"
#include "unpack/lz_decoder.h"
#include "unpack/packed_data_pipe.h"
#include "unpack/ppm_model.h"

namespace {

struct RoundTripCase {
  const char* name;
  int order;
  int memoryByte;
  Kind kind;
  size_t length;
  bool restarts;  // the input is large enough to exhaust the memory
};

class PpmRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(PpmRoundTrip, DecodesWhatWasEncoded) {
  const RoundTripCase& c = GetParam();
  const std::vector<uint8_t> input = MakeInput(c.kind, c.length, 7 + c.order);
  PpmTestEncoder encoder;
  encoder.StartNewModel(c.order, c.memoryByte);
  for (uint8_t b : input) encoder.Encode(b);
  encoder.Finish();
  EXPECT_EQ(encoder.restarts > 0, c.restarts) << encoder.restarts << " restarts";

  MemoryInput in(encoder.out);
  PpmModel model;
  int escapeByte = 2;
  ASSERT_TRUE(model.StartBlock(in.input, escapeByte));
  EXPECT_EQ(model.OrderLimit(), c.order);
  for (size_t i = 0; i < input.size(); i++) {
    const int b = model.NextByte();
    ASSERT_EQ(b, input[i]) << "at " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, PpmRoundTrip,
    ::testing::Values(RoundTripCase{"TextOrder2", 2, 0, Kind::Text, 100000, false},
                      RoundTripCase{"TextOrder6", 6, 7, Kind::Text, 100000, false},
                      RoundTripCase{"BinaryOrder4", 4, 3, Kind::Binary, 100000, false},
                      RoundTripCase{"RunsOrder16", 16, 0, Kind::Runs, 200000, false},
                      RoundTripCase{"MixedOrder8", 8, 0, Kind::Mixed, 150000, false},
                      RoundTripCase{"TextOrder64Restarts", 64, 0, Kind::Text, 200000, true},
                      RoundTripCase{"BinaryOrder22Restarts", 22, 0, Kind::Binary, 250000, true}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

TEST(PpmBlocks, LaterBlocksContinueTheModelWithAFreshCoder) {
  // Three blocks: a new model, then two that go on with it, the last one also setting an escape byte.
  const std::vector<uint8_t> input = MakeInput(Kind::Text, 30000, 11);
  const size_t cuts[4] = {0, 10000, 20000, 30000};
  PpmTestEncoder encoder;
  for (int block = 0; block < 3; block++) {
    if (block == 0) encoder.StartNewModel(5, 0);
    if (block == 1) encoder.ContinueModel();
    if (block == 2) encoder.ContinueModel(0x11);
    for (size_t i = cuts[block]; i < cuts[block + 1]; i++) encoder.Encode(input[i]);
    encoder.Finish();
  }
  MemoryInput in(encoder.out);
  PpmModel model;
  int escapeByte = 2;
  for (int block = 0; block < 3; block++) {
    ASSERT_TRUE(model.StartBlock(in.input, escapeByte));
    for (size_t i = cuts[block]; i < cuts[block + 1]; i++) ASSERT_EQ(model.NextByte(), input[i]) << "at " << i;
  }
  EXPECT_EQ(escapeByte, 0x11);
}

// Block headers, each read from a fresh input, some after a block of order 6 with 1 MiB was decoded.
struct HeaderCase {
  const char* name;
  bool modelBefore;
  std::vector<uint8_t> header;  // followed by filler in the test
  bool accepted;
  int consumed;
  int order;           // 0: the model is gone afterwards
  uint32_t megabytes;
  int escapeByte;
};

class PpmBlockHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(PpmBlockHeader, IsReadAsFlagsMemoryEscapeAndCoderStart) {
  const HeaderCase& c = GetParam();
  PpmModel model;
  int escapeByte = 2;
  if (c.modelBefore) {
    const std::string text = "a block decoded before the header";
    PpmTestEncoder encoder;
    encoder.StartNewModel(6, 0);
    for (char ch : text) encoder.Encode(static_cast<uint8_t>(ch));
    encoder.Finish();
    MemoryInput in(encoder.out);
    ASSERT_TRUE(model.StartBlock(in.input, escapeByte));
    for (char ch : text) ASSERT_EQ(model.NextByte(), static_cast<uint8_t>(ch));
  }
  const uint32_t context = model.CurrentContext();
  std::vector<uint8_t> bytes = c.header;
  bytes.resize(64, 0x55);
  MemoryInput in(bytes);
  EXPECT_EQ(model.StartBlock(in.input, escapeByte), c.accepted);
  EXPECT_EQ(in.input.reader.bytePos, c.consumed);
  EXPECT_EQ(escapeByte, c.escapeByte);
  EXPECT_EQ(model.Arena().size, c.megabytes << 20);
  if (c.order == 0) {
    EXPECT_EQ(model.NextByte(), -1);
    return;
  }
  EXPECT_EQ(model.OrderLimit(), c.order);
  // A header without a new model goes on from the same context; a new model starts from the root.
  if (c.header[0] & 0x20) {
    EXPECT_EQ(model.CurrentContext(), model.Arena().highFree);
  } else if (c.modelBefore) {
    EXPECT_EQ(model.CurrentContext(), context);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, PpmBlockHeader,
    ::testing::Values(
        HeaderCase{"NewModelOrder6", false, {0xA5, 0x00}, true, 6, 6, 1, 2},
        HeaderCase{"NewModelWithEscapeByte", false, {0xE5, 0x03, 0x07}, true, 7, 6, 4, 7},
        HeaderCase{"Order16", false, {0xAF, 0x00}, true, 6, 16, 1, 2},
        HeaderCase{"Order19", false, {0xB0, 0x00}, true, 6, 19, 1, 2},
        HeaderCase{"Order64", false, {0xBF, 0x01}, true, 6, 64, 2, 2},
        HeaderCase{"Memory256MiB", false, {0xA1, 0xFF}, true, 6, 2, 256, 2},
        HeaderCase{"Order1Refused", false, {0xA0, 0x00}, false, 6, 0, 0, 2},
        HeaderCase{"ContinueWithoutModel", false, {0x80}, false, 1, 0, 0, 2},
        HeaderCase{"EscapeWithoutModel", false, {0xC0, 0x09}, false, 1, 0, 0, 2},
        HeaderCase{"ContinueModel", true, {0x80}, true, 5, 6, 1, 2},
        HeaderCase{"ContinueWithEscapeByte", true, {0xC0, 0x09}, true, 6, 6, 1, 9},
        HeaderCase{"SameMemoryRestartsModel", true, {0xA3, 0x00}, true, 6, 4, 1, 2},
        HeaderCase{"Order1FreesTheModel", true, {0xA0, 0x00}, false, 6, 0, 0, 2}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

TEST(PpmBlockHeader, SameMemoryKeepsTheBlock) {
  std::vector<uint8_t> bytes = {0xA5, 0x00, 1, 2, 3, 4};
  bytes.resize(64, 0x33);
  MemoryInput in(bytes);
  PpmModel model;
  int escapeByte = 2;
  ASSERT_TRUE(model.StartBlock(in.input, escapeByte));
  const uint8_t* block = model.Arena().base;
  in.input.reader.bytePos = 0;
  ASSERT_TRUE(model.StartBlock(in.input, escapeByte));
  EXPECT_EQ(model.Arena().base, block);
}

// Damaged streams: whatever the bytes, decoding ends in bytes or -1, never outside the model's memory (run
// under AddressSanitizer), and after -1 the fallback model decodes a continued block.
TEST(PpmDamage, DamagedStreamsStayInsideTheModel) {
  const std::vector<uint8_t> input = MakeInput(Kind::Mixed, 60000, 3);
  PpmTestEncoder encoder;
  encoder.StartNewModel(8, 0);
  for (uint8_t b : input) encoder.Encode(b);
  encoder.Finish();
  uint32_t seed = 1;
  int failures = 0;
  for (int variant = 0; variant < 60; variant++) {
    std::vector<uint8_t> damaged = encoder.out;
    const size_t from = 2 + NextRandom(seed) % (damaged.size() - 2);
    for (int k = 0; k < 1 + variant % 4; k++) {
      damaged[from + NextRandom(seed) % (damaged.size() - from)] ^= static_cast<uint8_t>(1 + NextRandom(seed) % 255);
    }
    // Room for the continued block after an error.
    damaged.resize(damaged.size() + 64, 0);
    MemoryInput in(damaged);
    PpmModel model;
    int escapeByte = 2;
    ASSERT_TRUE(model.StartBlock(in.input, escapeByte));
    size_t i = 0;
    int b = 0;
    for (; i < input.size() + 1000; i++) {
      b = model.NextByte();
      if (b < 0) break;
    }
    if (b < 0) {
      failures++;
      model.ResetAfterError();
      EXPECT_EQ(model.OrderLimit(), 2);
      EXPECT_EQ(model.Arena().size, 1u << 20);
      in.input.reader.buffer[in.input.reader.bytePos] = 0x80;
      ASSERT_TRUE(model.StartBlock(in.input, escapeByte));
      for (int k = 0; k < 100; k++) model.NextByte();
    }
  }
  EXPECT_GT(failures, 0);
}

// Model memory is only ever written by the model itself, but every reference and count read back from it
// is checked: a context record overwritten with impossible values ends in bytes or -1, never in an access
// outside the block (run under AddressSanitizer).
TEST(PpmDamage, OverwrittenContextRecordsStayInsideTheModel) {
  struct Field {
    const char* name;
    uint32_t offset;  // in the current context's record
    uint32_t size;
    std::vector<uint32_t> values;
  };
  const std::vector<Field> fields = {
      {"stateCount", 0, 2, {0, 2, 255, 256, 257, 0xFFFF}},
      {"totalFreq", 2, 2, {0, 1, 0xFFFF}},
      {"stateArray", 4, 4, {0, 1, 0xFFFFFFF0u, 0xFFFFFFFFu}},
      {"shorter", 8, 4, {0, 12, 0xFFFFFFFFu}},
  };
  const std::vector<uint8_t> input = MakeInput(Kind::Mixed, 20000, 9);
  PpmTestEncoder encoder;
  encoder.StartNewModel(6, 0);
  for (uint8_t b : input) encoder.Encode(b);
  encoder.Finish();
  encoder.out.resize(encoder.out.size() + 64, 0);
  for (const Field& f : fields) {
    for (uint32_t value : f.values) {
      for (size_t at : {size_t{300}, size_t{5000}, size_t{15000}}) {
        SCOPED_TRACE(testing::Message() << f.name << " = " << value << " after " << at << " bytes");
        MemoryInput in(encoder.out);
        PpmModel model;
        int escapeByte = 2;
        ASSERT_TRUE(model.StartBlock(in.input, escapeByte));
        for (size_t i = 0; i < at; i++) ASSERT_EQ(model.NextByte(), input[i]);
        uint8_t* const record = model.Arena().base + model.CurrentContext() + f.offset;
        memcpy(record, &value, f.size);
        for (int i = 0; i < 200; i++) {
          if (model.NextByte() < 0) break;
        }
      }
    }
  }
}

TEST(PpmDamage, GarbageUnderEveryOrderAndMemory) {
  uint32_t seed = 5;
  for (int flags = 0xA1; flags <= 0xBF; flags += 3) {
    std::vector<uint8_t> garbage(20000);
    for (uint8_t& b : garbage) b = static_cast<uint8_t>(NextRandom(seed));
    garbage[0] = static_cast<uint8_t>(flags);
    garbage[1] = static_cast<uint8_t>(flags & 3);
    MemoryInput in(garbage);
    PpmModel model;
    int escapeByte = 2;
    ASSERT_TRUE(model.StartBlock(in.input, escapeByte));
    for (int i = 0; i < 100000 && in.input.reader.bytePos < 19000; i++) {
      if (model.NextByte() < 0) {
        model.ResetAfterError();
        in.input.reader.buffer[in.input.reader.bytePos] = 0x80;
        ASSERT_TRUE(model.StartBlock(in.input, escapeByte));
      }
    }
  }
}

// Real PPM entries from another packer, decoded through the whole decoder as an extraction does: one decoder
// for the archive, entries in order.
class PpmCorpus : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ReadCorpusEntries(QUZ_SOURCE_DIR "/../shared/corpus/ppmd_best.quz", entries)) GTEST_SKIP() << "corpus absent";
    for (const CorpusEntry& e : entries)
      if (e.method == '5') ppm.push_back(e);
    ASSERT_EQ(ppm.size(), 3u);
  }
  // True when the entry decodes to its size and CRC.
  static bool Decode(LzDecoder& decoder, PackedDataPipe& pipe, const CorpusEntry& e) {
    std::vector<uint8_t> output(static_cast<size_t>(e.unpackedSize));
    pipe.InputFromMemory(e.packed.data(), static_cast<int64_t>(e.packed.size()));
    pipe.OutputToMemory(output.data(), static_cast<uint32_t>(output.size()));
    pipe.bytesWritten = 0;
    pipe.outputCrc = 0xFFFFFFFF;
    decoder.targetSize = e.unpackedSize;
    decoder.Run(e.unpackVersion, e.solid);
    return pipe.outputCrc == ~e.dataCrc && static_cast<int64_t>(pipe.bytesWritten) == e.unpackedSize &&
           ~Crc32Update(0xFFFFFFFF, output.data(), static_cast<uint32_t>(output.size())) == e.dataCrc;
  }

  std::vector<CorpusEntry> entries;
  std::vector<CorpusEntry> ppm;
};

TEST_F(PpmCorpus, EntriesDecodeToTheirCrc) {
  PackedDataPipe pipe;
  LzDecoder decoder(&pipe);
  decoder.AllocateWindow();
  for (const CorpusEntry& e : ppm) EXPECT_TRUE(Decode(decoder, pipe, e)) << e.name;
}

// Damaged copies of a real stream: run under AddressSanitizer, no access outside a buffer, no hang, and
// every copy fails its CRC. A good entry decoded afterwards by the same decoder is right again.
TEST_F(PpmCorpus, DamagedStreamsFailTheirCrcWithoutFault) {
  PackedDataPipe pipe;
  LzDecoder decoder(&pipe);
  decoder.AllocateWindow();
  uint32_t seed = 77;
  for (int variant = 0; variant < 120; variant++) {
    CorpusEntry damaged = ppm[variant % 2 == 0 ? 0 : 2];
    std::vector<uint8_t>& p = damaged.packed;
    // Past the block header and before the coder's last bytes, which only finish the final interval.
    const size_t span = p.size() - 16;
    switch (variant % 3) {
      case 0:
        p[6 + NextRandom(seed) % span] ^= static_cast<uint8_t>(1 + NextRandom(seed) % 255);
        break;
      case 1:
        for (int k = 0; k < 6; k++) p[6 + NextRandom(seed) % span] = static_cast<uint8_t>(NextRandom(seed));
        break;
      default:
        p.resize(6 + NextRandom(seed) % span);
        break;
    }
    EXPECT_FALSE(Decode(decoder, pipe, damaged)) << "variant " << variant;
  }
  EXPECT_TRUE(Decode(decoder, pipe, ppm[1]));
}

}  // namespace
