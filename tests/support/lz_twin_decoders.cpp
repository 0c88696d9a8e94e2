/*
 * Decodes the same packed entries with two decoders, one forced onto the careful path, and reports
 * the first place where their results part. Both decoders live as long as the LzTwinDecoders
 * object and carry their state from one entry to the next, so entries must be passed in stream
 * order. AppendRandomSymbols fills a builder with a random but valid stream; the builder overload
 * of ExpectSameOutput then finishes that stream and compares both outputs with the builder's own
 * model.
 */
#include "lz_twin_decoders.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr uint32_t kWindow = LzDecoder::kWindowSize;

// Returns n when the ranges are equal; b must hold at least n bytes, since only a's end is
// checked.
size_t FirstDifference(const uint8_t* a, const uint8_t* b, size_t n) {
  return static_cast<size_t>(std::mismatch(a, a + n, b).first - a);
}

}  // namespace

LzTwinDecoders::LzTwinDecoders() : fast(&fastPipe), careful(&carefulPipe) {
  fast.AllocateWindow();
  careful.AllocateWindow();
  careful.carefulOnly = true;
}

bool LzTwinDecoders::ExpectSameOutput(const std::vector<std::vector<uint8_t>>& entries,
                                      const std::vector<size_t>& sizes, const std::vector<uint8_t>* expected) {
  size_t offset = 0;
  for (size_t i = 0; i < entries.size(); i++) {
    const int64_t size = static_cast<int64_t>(sizes[i]);
    const std::vector<uint8_t> a = DecodeFromMemory(fast, fastPipe, entries[i], size, i > 0);
    const std::vector<uint8_t> b = DecodeFromMemory(careful, carefulPipe, entries[i], size, i > 0);
    // Sizes come first because the comparisons below index both outputs and the expected bytes by
    // a.size().
    if (a.size() != sizes[i] || b.size() != sizes[i]) {
      ADD_FAILURE() << "entry " << i << ": " << a.size() << " bytes fast, " << b.size() << " careful, "
                    << sizes[i] << " expected";
      return false;
    }
    if (a != b) {
      ADD_FAILURE() << "entry " << i << ": fast and careful differ from output byte "
                    << offset + FirstDifference(a.data(), b.data(), a.size());
      return false;
    }
    // The expected bytes are one run for all entries, so each entry is compared at offset. With
    // sizes 100 and 50, a difference at byte 7 of the second entry is reported as byte 107.
    if (expected != nullptr && !std::equal(a.begin(), a.end(), expected->begin() + static_cast<ptrdiff_t>(offset))) {
      ADD_FAILURE() << "entry " << i << ": both wrong from output byte "
                    << offset + FirstDifference(a.data(), expected->data() + offset, a.size());
      return false;
    }
    offset += sizes[i];
  }
  return true;
}

bool LzTwinDecoders::ExpectSameOutput(const LzStreamBuilder& builder) {
  return ExpectSameOutput({builder.Finish()}, {builder.Expected().size()}, &builder.Expected());
}

void AppendRandomSymbols(LzStreamBuilder& b, std::mt19937& rng, size_t until, const SymbolMix& mix) {
  std::discrete_distribution<int> kind({double(mix.literalRuns), double(mix.matches), double(mix.longMatches),
                                        double(mix.shortMatches), double(mix.recentMatches), double(mix.repeatLast)});
  int matchesSoFar = 0;
  auto pick = [&](uint32_t low, uint32_t high) { return std::uniform_int_distribution<uint32_t>(low, high)(rng); };
  // The last symbol may carry the output past until. The last two kinds add nothing before enough
  // matches exist, so the mix needs weight on one of the first four kinds to get beyond the
  // opening literals.
  while (b.Expected().size() < until) {
    const uint32_t have = static_cast<uint32_t>(std::min<size_t>(b.Expected().size(), kWindow));
    // The first 300 bytes are literals only, which leaves room for any short match distance up to
    // 256.
    const int k = have < 300 ? 0 : kind(rng);
    if (k == 0) {
      for (uint32_t n = pick(1, 24); n > 0; n--) b.Literal(static_cast<uint8_t>(pick(0, 255)));
    } else if (k == 1 || k == 2) {
      // Distances from each range: the nearest ones overlap their copy, the far ones take the length bonuses.
      static constexpr uint32_t kRanges[] = {8, 16, 0x100, 0x2000, 0x40000, kWindow};
      const uint32_t distance = pick(1, std::min(have, kRanges[pick(0, 5)]));
      // The bonus is 1 from 0x2000 and 2 from 0x40000, so an ordinary match at distance 0x50000
      // gets a length of 5 to 42 instead of 3 to 40.
      const uint32_t bonus = (distance >= 0x2000) + (distance >= 0x40000);
      const uint32_t length = k == 2 ? pick(240, 258) + bonus : pick(3, 40) + bonus;
      b.Match(length, distance);
      matchesSoFar++;
    } else if (k == 3) {
      b.ShortMatch(pick(1, 256));
      matchesSoFar++;
    } else if (k == 4 && matchesSoFar >= 4) {
      // Not before four distances exist: a recent distance of 0 copies a stale byte onto itself.
      b.RecentMatch(static_cast<int>(pick(0, 3)), pick(2, 257));
    } else if (k == 5 && matchesSoFar >= 1) {
      b.RepeatLast();
    }
  }
}
