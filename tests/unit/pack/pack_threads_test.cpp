// The packer's threads: the packed bytes depend only on the input and the switches, never on how many threads
// code the pieces or which finishes first. Streams cut into many small pieces, and whole archives at the pieces'
// real size, are packed with 1, 2 and 7 threads at every level and compared byte for byte; each decodes to its
// input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "extract/extractor.h"
#include "filter_inputs.h"
#include "lz_stream_builder.h"
#include "pack/archive_packer.h"
#include "pack/lz_encoder.h"
#include "pack/match_finder.h"
#include "platform/error_reporter.h"
#include "scripted_ui.h"
#include "temp_folder.h"
#include "unpack/lz_decoder.h"
#include "unpack/packed_data_pipe.h"

namespace {

constexpr int kThreadCounts[] = {1, 2, 7};
// Pieces this small put many piece borders into small inputs.
constexpr size_t kSmallPiece = 96 * 1024;

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> out(size);
  for (uint8_t& b : out) b = static_cast<uint8_t>(random());
  return out;
}

std::vector<uint8_t> Text(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"the ", "thread ", "piece ", "window ", "match ", "of ", "and ",
                                       "distance ", "border ", "table\n", "model ", "block ", "a ", "to "};
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) text += kWords[random() % (sizeof kWords / sizeof kWords[0])];
  text.resize(size);
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Random records repeated with a changed byte each: matches reach back across piece borders, and reuses of
// recent distances start right after them.
std::vector<uint8_t> Repeats(size_t size, size_t period, uint32_t seed) {
  const std::vector<uint8_t> unit = RandomBytes(period, seed);
  std::vector<uint8_t> out;
  std::mt19937 random(seed + 1);
  while (out.size() < size) {
    out.insert(out.end(), unit.begin(), unit.end());
    out[out.size() - 1 - random() % period] ^= 0x5A;
  }
  out.resize(size);
  return out;
}

// Text, machine code and noise taking turns: PPM, filters and plain LZ in one stream.
std::vector<uint8_t> Mixed(size_t size) {
  std::vector<uint8_t> out;
  for (uint32_t turn = 0; out.size() < size; turn++) {
    const std::vector<uint8_t> part = turn % 3 == 0   ? Text(150000, turn)
                                      : turn % 3 == 1 ? X86LikeCode(90000, turn)
                                                      : RandomBytes(20000, turn);
    out.insert(out.end(), part.begin(), part.end());
  }
  out.resize(size);
  return out;
}

struct StreamInput {
  const char* name;
  std::vector<std::vector<uint8_t>> entries;  // more than one: a solid stream
};

std::vector<StreamInput> StreamInputs() {
  return {
      {"text", {Text(500000, 1)}},
      {"x86 code", {X86LikeCode(400000, 2)}},
      {"incompressible", {RandomBytes(300000, 3)}},
      {"repeats across pieces", {Repeats(600000, 70000, 4)}},
      {"text, code and noise", {Mixed(500000)}},
      {"solid entries", {Text(1000, 5), Mixed(250000), {}, RandomBytes(10, 6), Text(200000, 7), {0x42}}},
  };
}

// The streams of the entries, one per entry, packed with the threads in pieces of kSmallPiece.
std::vector<std::vector<uint8_t>> PackStream(const StreamInput& input, int level, const PpmSettings& ppm,
                                             int threads) {
  LzEncoder encoder(level, true, ppm, threads, kSmallPiece);
  for (const std::vector<uint8_t>& entry : input.entries) {
    if (entry.empty()) continue;
    encoder.AddData(entry.data(), entry.size());
    encoder.EndEntry();
  }
  encoder.Flush();
  return encoder.finished;
}

void ExpectDecodes(const StreamInput& input, const std::vector<std::vector<uint8_t>>& streams) {
  PackedDataPipe pipe;
  LzDecoder decoder(&pipe);
  decoder.AllocateWindow();
  size_t stream = 0;
  for (const std::vector<uint8_t>& entry : input.entries) {
    if (entry.empty()) continue;
    ASSERT_LT(stream, streams.size());
    EXPECT_TRUE(DecodeFromMemory(decoder, pipe, streams[stream], static_cast<int64_t>(entry.size()), stream > 0) ==
                entry)
        << "entry " << stream;
    stream++;
  }
  EXPECT_EQ(stream, streams.size());
}

PpmSettings Ppm(PpmSettings::Use use) {
  PpmSettings ppm;
  ppm.use = use;
  ppm.memoryMb = 16;
  return ppm;
}

struct Setting {
  const char* name;
  int level;
  PpmSettings ppm;
};

class PackThreadsStreams : public ::testing::TestWithParam<Setting> {};

TEST_P(PackThreadsStreams, AreTheSameForAnyThreadCount) {
  const Setting& setting = GetParam();
  for (const StreamInput& input : StreamInputs()) {
    SCOPED_TRACE(input.name);
    const std::vector<std::vector<uint8_t>> one = PackStream(input, setting.level, setting.ppm, 1);
    ExpectDecodes(input, one);
    for (const int threads : kThreadCounts) {
      if (threads == 1) continue;
      EXPECT_TRUE(PackStream(input, setting.level, setting.ppm, threads) == one) << threads << " threads";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, PackThreadsStreams,
                         ::testing::Values(Setting{"Level1", 1, {}}, Setting{"Level2", 2, {}}, Setting{"Level3", 3, {}},
                                           Setting{"Level4", 4, {}},
                                           Setting{"Level5", 5, Ppm(PpmSettings::Use::BestLevel)},
                                           Setting{"Level5LzOnly", 5, Ppm(PpmSettings::Use::Never)},
                                           Setting{"Level3PpmAlways", 3, Ppm(PpmSettings::Use::Always)}),
                         [](const ::testing::TestParamInfo<Setting>& info) { return std::string(info.param.name); });

// A piece's window is the whole window before it, however many earlier pieces its bytes lie in: a record seen
// at the stream's start is found again just short of the window's reach, thirty pieces later. Against the same
// stream with other bytes in the record's place, it saves nearly the record.
TEST(PackThreadsWindow, ReachesBackOverManyPieces) {
  constexpr size_t kRecord = 40000;
  const std::vector<uint8_t> record = RandomBytes(kRecord, 21);
  const std::vector<uint8_t> filler = RandomBytes(MatchFinder::kHistory - 2000 - kRecord, 22);
  auto stream = [&](const std::vector<uint8_t>& last) {
    std::vector<uint8_t> data = record;
    data.insert(data.end(), filler.begin(), filler.end());
    data.insert(data.end(), last.begin(), last.end());
    return StreamInput{"record, noise, record", {data}};
  };
  const StreamInput repeated = stream(record);
  const StreamInput unrepeated = stream(RandomBytes(kRecord, 23));
  for (const int threads : {1, 3}) {
    const std::vector<std::vector<uint8_t>> streams = PackStream(repeated, 4, {}, threads);
    ExpectDecodes(repeated, streams);
    ASSERT_EQ(streams.size(), 1u);
    const size_t without = PackStream(unrepeated, 4, {}, threads)[0].size();
    EXPECT_LT(streams[0].size() + kRecord * 9 / 10, without) << threads << " threads";
  }
}

// Whole archives at the pieces' real size: files of every kind, alone and solid, at every level.
class PackThreadsArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptedUiReset();
    errorReporter.Reset();
    ASSERT_TRUE(getcwd(saved_, sizeof saved_) != nullptr);
    ASSERT_EQ(0, chdir(root_.Path().c_str()));
    std::filesystem::create_directory("in");
  }
  void TearDown() override { EXPECT_EQ(0, chdir(saved_)); }

  std::string Pack(const PackOptions& options) {
    std::filesystem::remove("test.quz");
    PackResult result;
    EXPECT_EQ(0, PackArchive("test.quz", {"in"}, options, result));
    return ReadWholeFile("test.quz");
  }

  int Extract() {
    std::filesystem::remove_all("out");
    std::filesystem::create_directory("out");
    errorReporter.Reset();
    ExtractOptions options;
    options.patterns.Add("*", nullptr);
    options.archiveNames.Add("test.quz", nullptr);
    snprintf(options.destination, sizeof options.destination, "out\\");
    Extractor extractor;
    extractor.ExtractAll(options);
    return errorReporter.exitCode;
  }

  TempFolder root_;
  char saved_[4096] = {};
};

std::string AsString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST_F(PackThreadsArchive, ArchivesAreTheSameForAnyThreadCount) {
  const std::string files[][2] = {
      {"empty", ""},
      {"text", AsString(Text(300000, 11))},
      {"program", AsString(X86LikeCode(300000, 12))},
      {"incompressible", AsString(RandomBytes(100000, 13))},
      // Longer than the fast levels' pieces: the borders between them fall inside it.
      {"repeats", AsString(Repeats((8 << 20) + 300000, 400000, 14))},
  };
  for (const auto& file : files) ASSERT_TRUE(WriteWholeFile("in/" + file[0], file[1]));
  for (int level = 0; level <= 5; level++) {
    for (const bool solid : {false, true}) {
      SCOPED_TRACE("level " + std::to_string(level) + (solid ? " solid" : ""));
      PackOptions options;
      options.level = level;
      options.solid = solid;
      options.threads = 1;
      const std::string one = Pack(options);
      ASSERT_FALSE(one.empty());
      EXPECT_EQ(0, Extract()) << Scripted().Joined();
      for (const auto& file : files) EXPECT_TRUE(ReadWholeFile("out/in/" + file[0]) == file[1]) << file[0];
      for (const int threads : kThreadCounts) {
        if (threads == 1) continue;
        options.threads = threads;
        EXPECT_TRUE(Pack(options) == one) << threads << " threads";
      }
    }
  }
}

}  // namespace
