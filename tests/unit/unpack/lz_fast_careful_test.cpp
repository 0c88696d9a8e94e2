// The decoding loop has a fast form that skips the per-symbol checks while the window has room, and a
// careful form that makes them before every symbol. Both must give the same output on every stream: each
// case here is decoded twice, once with the fast loop and once with every symbol through the careful path,
// over streams that meet the window's end more than once in every state (long matches, recent distances,
// flushes, filters, PPM blocks, solid continuations). Larger random and packed streams are in tests/long.
#include <gtest/gtest.h>

#include <stdint.h>

#include <random>
#include <vector>

#include "lz_stream_builder.h"
#include "lz_twin_decoders.h"
#include "ppm_test_encoder.h"
#include "unpack/lz_decoder.h"
#include "vm_assembler.h"

namespace {

constexpr uint32_t kWindow = LzDecoder::kWindowSize;

class LzFastCarefulTest : public ::testing::Test {
 protected:
  LzTwinDecoders twins_;
};

// Matches placed by intent around the window's end. The first pass ends in literals, so the window is
// flushed at the earliest point, 259 bytes before its end, and the data after that point waits through the
// wrap; on the next pass the longest match starts `before` bytes before the end, where the fast loop may
// not reach that data. Recent distances, a repeat and a match from one window back follow across the end.
TEST_F(LzFastCarefulTest, MatchesStraddlingEachWindowEnd) {
  for (uint32_t before : {0u, 294u, 300u, 517u}) {
    SCOPED_TRACE(before);
    std::mt19937 rng(before + 10);
    LzStreamBuilder b;
    b.Tables();
    AppendRandomSymbols(b, rng, kWindow - 600, {4, 4, 4, 1, 1, 1});
    while (b.Expected().size() < kWindow + 300) b.Literal(static_cast<uint8_t>(rng()));
    const size_t end = 2 * size_t(kWindow);
    AppendRandomSymbols(b, rng, end - before - 600, {4, 4, 4, 1, 1, 1});
    while (b.Expected().size() < end - before) b.Literal(static_cast<uint8_t>(rng()));
    b.Match(260, 0x40000 + 77);
    b.RecentMatch(0, 257);
    b.RepeatLast();
    b.Match(259, kWindow);  // the byte the write position is about to overwrite
    b.ShortMatch(256);
    // The stream goes on well past the end: its last few hundred bytes are read by the careful path.
    AppendRandomSymbols(b, rng, end + 100000, {4, 4, 4, 1, 1, 1});
    b.EndOfEntry(false);
    twins_.ExpectSameOutput(b);
  }
}

// Solid entries that end close to the window's end: the next entry starts there with the window, the
// distances and the tables of the last.
TEST_F(LzFastCarefulTest, SolidEntriesEndingNearTheWindowEnd) {
  std::mt19937 rng(21);
  LzStreamBuilder b;
  b.Tables();
  std::vector<std::vector<uint8_t>> entries;
  std::vector<size_t> sizes;
  size_t done = 0;
  for (size_t end : {size_t(kWindow) - 300, size_t(kWindow) - 1, size_t(kWindow) + 2, 2 * size_t(kWindow) - 260,
                     2 * size_t(kWindow) + 5000, 3 * size_t(kWindow) - 40, 3 * size_t(kWindow) + 100}) {
    AppendRandomSymbols(b, rng, end - 300, {4, 4, 4, 1, 1, 1});
    while (b.Expected().size() < end) b.Literal(static_cast<uint8_t>(rng()));
    b.EndOfEntry(false);
    entries.push_back(b.TakeEntry());
    sizes.push_back(b.Expected().size() - done);
    done = b.Expected().size();
  }
  twins_.ExpectSameOutput(entries, sizes, &b.Expected());
}

// Filter blocks near and across the window's end: the window is flushed at each block's borders, so the
// flush points fall in the middle of the window's last stretch.
TEST_F(LzFastCarefulTest, FilteredBlocksAcrossTheWindowEnd) {
  const std::vector<uint8_t> code = VmAssembler().OpB(VmOpcode::Inc, AtAddress(0)).Code();
  std::mt19937 rng(31);
  LzStreamBuilder b;
  b.Tables();
  bool defined = false;
  for (size_t lap = 1; lap <= 3; lap++) {
    for (uint32_t before : {5000u, 700u, 300u, 100u}) {
      AppendRandomSymbols(b, rng, lap * size_t(kWindow) - before, {4, 4, 4, 1, 1, 1});
      FilterRecordFields r;
      r.hasNumber = true;
      r.number = 1;
      r.blockStart = 0;
      r.hasLength = true;
      r.blockLength = 200 + before / 4;
      if (!defined) r.code = code;
      defined = true;
      b.Filter(r);
    }
  }
  AppendRandomSymbols(b, rng, 3 * size_t(kWindow) + 9000, {4, 4, 4, 1, 1, 1});
  b.EndOfEntry(false);
  // The filters change the output, which the builder does not model: the two paths are compared.
  twins_.ExpectSameOutput({b.Finish()}, {b.Expected().size()});
}

// A PPM block shortly before the window's end, with a long PPM match across it, then LZ again through
// the next window ends.
TEST_F(LzFastCarefulTest, PpmBlockSwitchingBackToLzNearTheWindowEnd) {
  for (uint32_t before : {270u, 100u}) {
    SCOPED_TRACE(before);
    std::mt19937 rng(before);
    LzStreamBuilder lz;
    lz.Tables();
    AppendRandomSymbols(lz, rng, kWindow - before, {4, 4, 4, 1, 1, 1});
    lz.NewTables();
    lz.Bits().AlignToByte();
    std::vector<uint8_t> stream = lz.Finish();
    std::vector<uint8_t> expected = lz.Expected();

    PpmTestEncoder e;
    e.StartNewModel(6, 0);
    for (const uint8_t byte : {'p', 'p', 'm'}) e.Encode(byte);
    for (const uint8_t byte : {2, 4, 0, 0, 98, 255}) e.Encode(byte);  // distance 100, length 287
    e.Encode(2);
    e.Encode(0);  // back to LZ
    e.Finish();
    stream.insert(stream.end(), e.out.begin(), e.out.end());
    for (const uint8_t byte : {'p', 'p', 'm'}) expected.push_back(byte);
    for (int i = 0; i < 287; i++) expected.push_back(expected[expected.size() - 100]);

    // The LZ part after the switch draws its matches from its own output only, which the model can follow.
    LzStreamBuilder back;
    back.Tables();
    AppendRandomSymbols(back, rng, size_t(kWindow) + 1000, {4, 4, 4, 1, 1, 1});
    back.EndOfEntry(false);
    const std::vector<uint8_t> tail = back.Finish();
    stream.insert(stream.end(), tail.begin(), tail.end());
    expected.insert(expected.end(), back.Expected().begin(), back.Expected().end());
    twins_.ExpectSameOutput({stream}, {expected.size()}, &expected);
  }
}

// A damaged stream may read bytes past the write position before the window has wrapped (a distance of
// nearly the whole window): they must be what the window holds there, as the careful path gives them, not
// what a fast copy's run past its match's end left behind.
TEST_F(LzFastCarefulTest, ReadingPastTheWritePositionBeforeTheWrap) {
  for (uint32_t ahead : {1u, 5u, 16u, 31u}) {
    SCOPED_TRACE(ahead);
    std::mt19937 rng(ahead);
    LzStreamBuilder b;
    b.Tables();
    for (int i = 0; i < 400; i++) b.Literal(static_cast<uint8_t>(rng()));
    for (int round = 0; round < 50; round++) {
      b.Match(3 + round % 30, 1 + round * 7);
      b.Match(24, kWindow - ahead);
    }
    b.EndOfEntry(false);
    twins_.ExpectSameOutput(b);
  }
}

}  // namespace
