// PPM blocks the packer writes decode, with the engine's own decoder, to exactly what went in: alone with
// every kind of input, order and memory size, and mixed with LZ blocks in one stream, where the packer
// chooses per piece, takes back a PPM trial that lost, and carries the model over the entries of a solid
// stream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../unpack/ppm_test_input.h"
#include "lz_stream_builder.h"
#include "pack/lz_encoder.h"
#include "pack/ppm_block_writer.h"
#include "unpack/lz_decoder.h"
#include "unpack/packed_data_pipe.h"

namespace {

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Every byte value, the escape bytes among them, in runs and alone.
std::vector<uint8_t> AllByteValues() {
  std::vector<uint8_t> out;
  for (int round = 0; round < 20; round++) {
    for (int b = 0; b < 256; b++) out.insert(out.end(), 1 + (b * round) % 5, static_cast<uint8_t>(b));
  }
  return out;
}

struct Decoded {
  Decoded() : decoder(&pipe) { decoder.AllocateWindow(); }
  std::vector<uint8_t> Entry(const std::vector<uint8_t>& stream, size_t size, bool solid) {
    return DecodeFromMemory(decoder, pipe, stream, static_cast<int64_t>(size), solid);
  }
  PackedDataPipe pipe;
  LzDecoder decoder;
};

struct BlockCase {
  const char* name;
  std::vector<uint8_t> input;
  int order;
  int memoryMb;
  bool restarts;  // the model must run out of memory and start again on the way
};

std::vector<BlockCase> BlockCases() {
  return {
      {"empty", {}, 6, 1, false},
      {"one byte", {'x'}, 6, 1, false},
      {"the escape byte alone", {2}, 6, 1, false},
      {"every byte value", AllByteValues(), 6, 1, false},
      {"text, smallest order and memory", MakeInput(Kind::Text, 300000, 1), 2, 1, false},
      {"text, order 6", MakeInput(Kind::Text, 300000, 2), 6, 16, false},
      {"text, order 16", MakeInput(Kind::Text, 300000, 3), 16, 8, false},
      {"text, order 64", MakeInput(Kind::Text, 200000, 4), 64, 4, false},
      {"random", MakeInput(Kind::Binary, 200000, 5), 8, 16, false},
      {"repetitive", MakeInput(Kind::Runs, 300000, 6), 6, 1, false},
      {"a model that fills and restarts", MakeInput(Kind::Mixed, 3000000, 7), 16, 1, true},
  };
}

TEST(PpmBlockWriter, EveryInputDecodesToItself) {
  for (const BlockCase& c : BlockCases()) {
    PpmBlockWriter writer(c.order, c.memoryMb);
    writer.Code(c.input.data(), c.input.size());
    writer.EndBlock(PpmBlockWriter::End::EntryEnd);
    const std::vector<uint8_t> stream = writer.TakeBytes();
    EXPECT_EQ(stream[0] & 0xA0, 0xA0) << c.name << ": a PPM block with a new model";
    Decoded decoded;
    EXPECT_TRUE(decoded.Entry(stream, c.input.size(), false) == c.input) << c.name;
    EXPECT_EQ(writer.Restarts() > 0, c.restarts) << c.name;
  }
}

TEST(PpmBlockWriter, BlocksSplitAnywhereCarryTheModel) {
  // The same bytes in blocks that each continue the model with a fresh coder, as pieces that go to PPM one
  // after the other do, and the same cut with a piece tried and taken back in between; once with a model
  // that fills its memory and restarts, inside trials too.
  struct Model {
    int order, memoryMb;
    std::vector<uint8_t> input;
    bool restarts;
  };
  const Model models[] = {{6, 2, MakeInput(Kind::Mixed, 400000, 8), false},
                          {16, 1, MakeInput(Kind::Text, 1500000, 9), true}};
  for (const auto& [order, memoryMb, input, restarts] : models) {
    for (const bool tryAndTakeBack : {false, true}) {
      PpmBlockWriter writer(order, memoryMb);
      std::vector<uint8_t> stream;
      for (size_t at = 0, piece = 1; at < input.size(); at += piece, piece = piece * 3 + 7) {
        const size_t size = std::min(piece, input.size() - at);
        if (tryAndTakeBack) {
          writer.Try(input.data() + at, size);
          writer.TakeBack();
        }
        writer.Code(input.data() + at, size);
        writer.EndBlock(PpmBlockWriter::End::NextHeader);
        const std::vector<uint8_t> bytes = writer.TakeBytes();
        stream.insert(stream.end(), bytes.begin(), bytes.end());
      }
      // An empty block ends the entry.
      writer.Code(nullptr, 0);
      writer.EndBlock(PpmBlockWriter::End::EntryEnd);
      const std::vector<uint8_t> end = writer.TakeBytes();
      stream.insert(stream.end(), end.begin(), end.end());
      Decoded decoded;
      EXPECT_TRUE(decoded.Entry(stream, input.size(), false) == input)
          << "order " << order << (tryAndTakeBack ? ", with trials" : "");
      EXPECT_EQ(writer.Restarts() > 0, restarts) << "order " << order;
    }
  }
}

PpmSettings Ppm(PpmSettings::Use use, int order = 6, int memoryMb = 16) {
  PpmSettings settings;
  settings.use = use;
  settings.order = order;
  settings.memoryMb = memoryMb;
  return settings;
}

struct MixCase {
  const char* name;
  std::vector<uint8_t> input;
  int level;
  PpmSettings ppm;
  uint64_t ppmAtLeast, ppmAtMost;  // input bytes the packer should code with PPM
};

std::vector<MixCase> MixCases() {
  const std::vector<uint8_t> text = MakeInput(Kind::Text, 512 * 1024, 11);
  const std::vector<uint8_t> random = MakeInput(Kind::Binary, 300000, 12);
  using Use = PpmSettings::Use;
  return {
      {"text at the best level", text, 5, Ppm(Use::BestLevel), 512 * 1024, text.size()},
      {"text below the best level", text, 3, Ppm(Use::BestLevel), 0, 0},
      {"text at a lower level when asked", text, 2, Ppm(Use::Text), 512 * 1024, text.size()},
      {"no PPM when switched off", text, 5, Ppm(Use::Never), 0, 0},
      {"binary stays LZ", random, 5, Ppm(Use::BestLevel), 0, 0},
      {"binary, text, binary: LZ, PPM, LZ", Concat({random, text, random}), 5, Ppm(Use::BestLevel), 256 * 1024,
       text.size()},
      {"text, binary, text: PPM, LZ, PPM", Concat({text, random, text}), 5, Ppm(Use::BestLevel, 8, 4), 512 * 1024,
       2 * text.size()},
      // The second copy is LZ's (a match the length of the window), so the PPM trial is taken back and the
      // model goes on from where the first copy left it.
      {"text repeated: the trial taken back", Concat({text, text, MakeInput(Kind::Text, 300000, 13)}), 5,
       Ppm(Use::BestLevel), 512 * 1024, text.size() + 300000},
      {"everything PPM when forced", Concat({random, text}), 1, Ppm(Use::Always, 4, 1), random.size() + text.size(),
       random.size() + text.size()},
  };
}

TEST(PpmChoice, EveryMixDecodesToItself) {
  for (const MixCase& c : MixCases()) {
    LzEncoder encoder(c.level, true, c.ppm);
    encoder.AddData(c.input.data(), c.input.size());
    encoder.EndEntry();
    encoder.Flush();
    ASSERT_EQ(encoder.finished.size(), 1u) << c.name;
    Decoded decoded;
    EXPECT_TRUE(decoded.Entry(encoder.finished[0], c.input.size(), false) == c.input) << c.name;
    EXPECT_GE(encoder.ppmBytes, c.ppmAtLeast) << c.name;
    EXPECT_LE(encoder.ppmBytes, c.ppmAtMost) << c.name;
  }
}

TEST(PpmChoice, TextPacksSmallerThanLzAlone) {
  const std::vector<uint8_t> text = MakeInput(Kind::Text, 1000000, 14);
  const size_t lz = PackLz(text.data(), text.size(), 5, true, Ppm(PpmSettings::Use::Never)).size();
  const size_t chosen = PackLz(text.data(), text.size(), 5).size();
  EXPECT_LT(chosen, lz * 9 / 10);
}

TEST(PpmChoice, SolidEntriesCarryTheModelAcrossKinds) {
  // Entries that end inside PPM blocks and inside LZ blocks, in every order, small ones within one piece and
  // large ones over several; new non-solid streams start a new model.
  const std::vector<std::vector<uint8_t>> entries = {
      MakeInput(Kind::Text, 5000, 21),   MakeInput(Kind::Text, 300, 22),      {2},
      MakeInput(Kind::Binary, 9000, 23), MakeInput(Kind::Text, 700000, 24),   {'a'},
      MakeInput(Kind::Binary, 600000, 25), MakeInput(Kind::Text, 20000, 26), MakeInput(Kind::Text, 20000, 26)};
  for (const bool solid : {true, false}) {
    LzEncoder encoder(5);
    for (const auto& entry : entries) {
      if (!solid) encoder.Reset();
      encoder.AddData(entry.data(), entry.size());
      encoder.EndEntry();
      if (!solid) encoder.Flush();
      // Non-solid: each entry's stream is taken out before the next Reset.
      if (!solid) {
        Decoded decoded;
        const size_t i = static_cast<size_t>(&entry - entries.data());
        ASSERT_EQ(encoder.finished.size(), 1u);
        EXPECT_TRUE(decoded.Entry(encoder.finished[0], entry.size(), false) == entry) << "entry " << i;
      }
    }
    if (!solid) continue;
    encoder.Flush();
    EXPECT_GT(encoder.ppmBytes, 700000u);
    ASSERT_EQ(encoder.finished.size(), entries.size());
    Decoded decoded;
    for (size_t i = 0; i < entries.size(); i++) {
      EXPECT_TRUE(decoded.Entry(encoder.finished[i], entries[i].size(), i > 0) == entries[i]) << "solid entry " << i;
    }
  }
}

}  // namespace
