#include "pack/filter_stage.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "filter_inputs.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Piece {
  size_t size;
  Bytes record;
};

// Runs one entry through the stage, fed in parts of feed bytes.
std::vector<Piece> Pieces(FilterStage& stage, const Bytes& entry, size_t feed = 5000) {
  std::vector<Piece> pieces;
  FilteredPiece piece;
  for (size_t done = 0; done < entry.size(); done += feed) {
    stage.Append(entry.data() + done, std::min(feed, entry.size() - done));
    while (stage.Next(false, piece)) pieces.push_back({piece.size, piece.record});
  }
  while (stage.Next(true, piece)) pieces.push_back({piece.size, piece.record});
  return pieces;
}

size_t TotalSize(const std::vector<Piece>& pieces) {
  size_t total = 0;
  for (const Piece& p : pieces) total += p.size;
  return total;
}

TEST(FilterStageTest, FiltersTheBlocksThatPay) {
  std::mt19937 random(1);
  Bytes noise(300000);
  for (uint8_t& b : noise) b = uint8_t(random());
  struct Case {
    const char* name;
    Bytes entry;
    int level;
    bool filtered;
  };
  const Bytes code = X86LikeCode(300000, 2);
  const Bytes bundled(code.begin() + 64, code.end());
  // Markers with near displacements, as code has, but targets that never repeat: nothing to gain.
  Bytes markers = noise;
  for (size_t at = 0; at + 5 <= markers.size(); at += 37) {
    markers[at] = 0xE8;
    markers[at + 4] = 0;
  }
  const Case cases[] = {
      {"x86 code", code, 1, true},
      {"x86 code not in an executable (a tarball of them)", bundled, 5, true},
      {"x86 code not in an executable at the fastest level", bundled, 1, true},
      {"call-like markers whose targets never repeat", markers, 5, false},
      {"channels at a high level", InterleavedWaves(300001, 3, 3), 3, true},
      {"channels at a fast level", InterleavedWaves(300001, 3, 3), 2, false},
      {"random bytes", noise, 5, false},
      {"a short entry", X86LikeCode(300, 4), 5, true},
  };
  for (const Case& c : cases) {
    FilterStage stage(c.level);
    const std::vector<Piece> pieces = Pieces(stage, c.entry);
    EXPECT_EQ(TotalSize(pieces), c.entry.size()) << c.name;
    size_t withRecord = 0;
    for (const Piece& p : pieces) {
      EXPECT_LE(p.size, FilterStage::kBlock) << c.name;
      withRecord += !p.record.empty();
    }
    EXPECT_EQ(withRecord > 0, c.filtered) << c.name;
  }
}

TEST(FilterStageTest, X86BlocksPast16MiBUseTheWindowedPrograms) {
  // The standard programs convert targets within the first 16 MiB of an entry only; further on the windowed
  // ones take over, each defined once (its record carries its code) and then only named. The code past 16 MiB
  // calls functions of its own, as the members of a tarball do.
  const Bytes tail = X86LikeCode(0x30000, 6);
  for (bool executable : {true, false}) {
    Bytes entry = X86LikeCode(0x1000000, 5);
    entry.insert(entry.end(), tail.begin(), tail.end());
    if (!executable) entry[0] = 0;
    FilterStage stage(5);
    const std::vector<Piece> pieces = Pieces(stage, entry, 0x100000);
    size_t offset = 0, filteredBelow = 0, filteredBeyond = 0, definitionsBeyond = 0;
    for (const Piece& p : pieces) {
      if (!p.record.empty()) {
        (offset < 0x1000000 ? filteredBelow : filteredBeyond)++;
        // A record that carries byte code is tens of bytes long; one that names a definition a few.
        if (offset >= 0x1000000 && p.record.size() > 40) definitionsBeyond++;
      }
      offset += p.size;
    }
    EXPECT_GT(filteredBelow, 200u) << executable;
    EXPECT_GE(filteredBeyond, 2u) << executable;
    EXPECT_EQ(definitionsBeyond, 1u) << executable;
  }
}

TEST(FilterStageTest, DeltaBlocksHoldWholeRowsOfChannels) {
  FilterStage stage(5);
  const std::vector<Piece> pieces = Pieces(stage, InterleavedWaves(200003, 3, 5));
  for (const Piece& p : pieces) {
    if (!p.record.empty()) {
      EXPECT_EQ(p.size % 3, 0u);
    }
  }
  // The odd bytes at the end go unfiltered.
  EXPECT_TRUE(pieces.back().record.empty());
  EXPECT_EQ(pieces.back().size, 200003 % 3 + 0u);
}

TEST(FilterStageTest, RecordsDefineEachFilterOnceUntilReset) {
  FilterStage stage(5);
  const Bytes code = X86LikeCode(3 * FilterStage::kBlock, 6);
  std::vector<Piece> pieces = Pieces(stage, code);
  ASSERT_EQ(pieces.size(), 3u);
  // The first record carries the byte code; the others name the definition and, with the same length, only
  // give the block's start.
  EXPECT_GT(pieces[0].record.size(), 50u);
  EXPECT_EQ(pieces[1].record.size(), 2u);
  EXPECT_EQ(pieces[2].record.size(), 2u);

  // A second entry of a solid stream reuses the definition; after a reset it is defined again.
  pieces = Pieces(stage, code);
  EXPECT_LT(pieces[0].record.size(), 10u);
  stage.Reset();
  pieces = Pieces(stage, code);
  EXPECT_GT(pieces[0].record.size(), 50u);
}

TEST(FilterStageTest, BlocksNeverSpanEntries) {
  FilterStage stage(5);
  const Bytes first = X86LikeCode(FilterStage::kBlock + 100, 7);
  const Bytes second = X86LikeCode(50, 8);
  EXPECT_EQ(TotalSize(Pieces(stage, first, 1000)), first.size());
  EXPECT_EQ(TotalSize(Pieces(stage, second)), second.size());
}

}  // namespace
