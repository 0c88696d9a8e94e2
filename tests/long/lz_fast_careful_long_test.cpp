// The fast and careful decoding paths over large streams: random symbol mixes over several windows and tens
// of MiB of real text from this machine through the sample packer. Too slow for the unit tests (and for the
// sanitizer build); `make test` runs them natively.
#include <gtest/gtest.h>

#include <stdint.h>

#include <random>
#include <vector>

#include "lz_sample_encoder.h"
#include "lz_stream_builder.h"
#include "lz_twin_decoders.h"
#include "machine_text.h"
#include "unpack/lz_decoder.h"

namespace {

constexpr size_t kWindow = LzDecoder::kWindowSize;

class LzFastCarefulLongTest : public ::testing::Test {
 protected:
  LzTwinDecoders twins_;
};

// Random streams over more than three windows: the window wraps with data not yet flushed just before its
// end in many states, and the fast loop must stop short of that data on the next pass.
TEST_F(LzFastCarefulLongTest, RandomStreamsOverSeveralWindows) {
  struct Case {
    const char* name;
    SymbolMix mix;
    uint32_t seed;
  };
  const Case cases[] = {
      {"mostly the longest matches", {1, 2, 12, 0, 1, 1}, 1},
      {"balanced, every kind", {6, 6, 2, 2, 3, 1}, 2},
      {"recent distances and repeats", {3, 2, 2, 1, 8, 4}, 3},
      {"literal runs with long matches between", {10, 0, 3, 1, 0, 0}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(c.seed);
    LzStreamBuilder b;
    b.Tables();
    AppendRandomSymbols(b, rng, 3 * kWindow + 12345, c.mix);
    b.EndOfEntry(false);
    twins_.ExpectSameOutput(b);
  }
}

// Literals only: the window's end is met one byte at a time, and the flushes fall at every offset.
TEST_F(LzFastCarefulLongTest, IncompressibleLiteralsOverTwoWindows) {
  std::mt19937 rng(5);
  LzStreamBuilder b;
  b.Tables();
  while (b.Expected().size() < 2 * kWindow + 777) b.Literal(static_cast<uint8_t>(rng()));
  b.EndOfEntry(false);
  twins_.ExpectSameOutput(b);
}

// Real text packed in blocks of fitted tables with matches up to the whole window, as one entry and as a
// solid run of entries of uneven sizes.
TEST_F(LzFastCarefulLongTest, MachineTextThroughTheSamplePacker) {
  const std::vector<uint8_t> text = MachineText(40u << 20);
  for (const uint32_t maxDistance : {uint32_t(kWindow), 1u << 16}) {
    SCOPED_TRACE(maxDistance);
    const std::vector<uint8_t> packed = EncodeLzSample(text, 65536, maxDistance);
    twins_.ExpectSameOutput({packed}, {text.size()}, &text);
  }
}

}  // namespace
