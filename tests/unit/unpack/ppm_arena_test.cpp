// The PPM model's allocator: size classes, the layout of a fresh block, list order, splitting and merging.
// The encoder's allocator must run out of memory at the same symbol as ours, so list orders matter as much
// as sizes.
#include <gtest/gtest.h>
#include <string.h>

#include "unpack/ppm_arena.h"

namespace {

constexpr uint32_t kUnit = PpmArena::kUnitSize;

TEST(PpmArenaClasses, EachCountGetsTheSmallestClassThatHoldsIt) {
  struct Case {
    uint32_t units;
    int sizeClass;
  };
  for (const Case& c : {Case{1, 0}, Case{4, 3}, Case{5, 4}, Case{12, 7}, Case{13, 8}, Case{24, 11}, Case{25, 12},
                        Case{28, 12}, Case{29, 13}, Case{72, 23}, Case{100, 30}, Case{127, 37}, Case{128, 37}}) {
    EXPECT_EQ(kPpmClassOf[c.units - 1], c.sizeClass) << c.units;
  }
  for (uint32_t n = 1; n <= 128; n++) {
    const int c = kPpmClassOf[n - 1];
    EXPECT_GE(kPpmUnitsOf[c], n);
    if (c > 0) {
      EXPECT_LT(kPpmUnitsOf[c - 1], n);
    }
  }
}

TEST(PpmArenaStart, FreshBlockSplitsTextAndUnits) {
  struct Case {
    uint32_t megabytes;
    uint32_t textBytes;
    uint32_t unitsBytes;
  };
  // Seven eighths of the memory, in whole units, hold units; the text area takes the rest.
  for (const Case& c : {Case{1, 131128, 917448}, Case{2, 262172, 1834980}, Case{3, 393216, 2752512}}) {
    PpmArena arena;
    ASSERT_TRUE(arena.Start(c.megabytes));
    EXPECT_EQ(arena.size, c.megabytes << 20);
    EXPECT_EQ(arena.memEnd, (c.megabytes << 20) / kUnit * kUnit);
    EXPECT_EQ(arena.textTop, 0u);
    EXPECT_EQ(arena.unitsFloor, c.textBytes);
    EXPECT_EQ(arena.lowFree, c.textBytes);
    EXPECT_EQ(arena.highFree - arena.lowFree, c.unitsBytes);
  }
}

TEST(PpmArenaStart, SameSizeKeepsTheBlockAndOtherSizeReplacesIt) {
  PpmArena arena;
  ASSERT_TRUE(arena.Start(2));
  const uint32_t context = arena.TakeContextUnit();
  arena.base[context] = 0x5A;
  ASSERT_TRUE(arena.Start(2));
  EXPECT_EQ(arena.base[context], 0x5A);  // same block, contents untouched
  ASSERT_TRUE(arena.Start(1));
  EXPECT_EQ(arena.size, 1u << 20);
  arena.Stop();
  EXPECT_FALSE(arena.HasMemory());
  EXPECT_EQ(arena.size, 0u);
}

// A 1 MiB arena whose untouched middle is used up, so that requests go to the lists and the slow path.
class PpmArenaFull : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(arena.Start(1));
    arena.Init();
    arena.highFree = arena.lowFree;
  }
  // A block carved from the low side as if before the middle was used up.
  uint32_t Block(uint32_t units) {
    const uint32_t b = arena.lowFree;
    arena.lowFree += kPpmUnitsOf[kPpmClassOf[units - 1]] * kUnit;
    arena.highFree = arena.lowFree;
    return b;
  }
  // A used block: its first bytes are a record's, never a free block's stamp.
  void Used(uint32_t units) {
    const uint32_t b = Block(units);
    arena.base[b] = 0;
    arena.base[b + 1] = 0;
  }

  PpmArena arena;
};

TEST_F(PpmArenaFull, ListsAreLastInFirstOut) {
  arena.mergeCountdown = 10;
  const uint32_t a = Block(6);
  const uint32_t b = Block(6);
  arena.ReleaseUnits(a, 5);
  arena.ReleaseUnits(b, 6);
  EXPECT_EQ(arena.TakeUnits(6), b);
  EXPECT_EQ(arena.TakeUnits(5), a);
}

TEST_F(PpmArenaFull, ContextsComeFromTheTopThenTheFirstList) {
  const uint32_t freed = Block(1);
  arena.highFree = arena.lowFree + 2 * kUnit;
  const uint32_t top = arena.highFree;
  EXPECT_EQ(arena.TakeContextUnit(), top - kUnit);
  EXPECT_EQ(arena.TakeContextUnit(), top - 2 * kUnit);
  arena.ReleaseUnits(freed, 1);
  EXPECT_EQ(arena.TakeContextUnit(), freed);
}

TEST_F(PpmArenaFull, LargerBlockIsSplitIntoClassSizedPieces) {
  struct Case {
    uint32_t freeUnits;
    uint32_t wanted;
    int restClasses[2];  // classes of the pieces left over, in the order they are listed; -1 = none
  };
  // 12 - 3 = 9 units: 8 and 1. 15 - 4 = 11: 10 and 1. 12 - 6 = 6: one piece. 128 - 1 = 127: 124 and 3.
  for (const Case& c : {Case{12, 3, {5, 0}}, Case{15, 4, {6, 0}}, Case{12, 6, {4, -1}}, Case{128, 1, {36, 2}}}) {
    SCOPED_TRACE(c.freeUnits * 100 + c.wanted);
    SetUp();
    arena.mergeCountdown = 10;
    const uint32_t b = Block(c.freeUnits);
    arena.ReleaseUnits(b, c.freeUnits);
    EXPECT_EQ(arena.TakeUnits(c.wanted), b);
    const uint32_t wantedUnits = kPpmUnitsOf[kPpmClassOf[c.wanted - 1]];
    uint32_t piece = b + wantedUnits * kUnit;
    for (int rest : c.restClasses) {
      if (rest < 0) continue;
      EXPECT_EQ(arena.sizeLists[rest], piece) << "class " << rest;
      piece += kPpmUnitsOf[rest] * kUnit;
    }
    EXPECT_EQ(piece, b + c.freeUnits * kUnit);
  }
}

TEST_F(PpmArenaFull, AdjacentFreeBlocksMergeBeforeALargerClassIsSplit) {
  // Two neighbouring blocks of 100 units merge into 200, listed as 128 units and 72; the request for one
  // unit then splits the 72 (listed last, so found first) into 1 + 68 + 3.
  const uint32_t a = Block(100);
  const uint32_t b = Block(100);
  ASSERT_EQ(b, a + 100 * kUnit);
  Used(1);
  arena.ReleaseUnits(a, 100);
  arena.ReleaseUnits(b, 100);
  arena.mergeCountdown = 0;
  EXPECT_EQ(arena.TakeUnits(1), a + 128 * kUnit);
  EXPECT_EQ(arena.mergeCountdown, 255);
  EXPECT_EQ(arena.sizeLists[37], a);
  EXPECT_EQ(arena.sizeLists[23], 0u);
  EXPECT_EQ(arena.sizeLists[22], a + 129 * kUnit);
  EXPECT_EQ(arena.sizeLists[2], a + 197 * kUnit);
}

TEST_F(PpmArenaFull, MergedRunsLongerThan128UnitsGoBackAsPiecesOf128) {
  // Three neighbours of 100 units: 300 units go back as 128, 128 and 44. One unit is then cut from the 44.
  const uint32_t a = Block(100);
  Block(100);
  Block(100);
  Used(1);
  for (int i = 2; i >= 0; i--) arena.ReleaseUnits(a + i * 100 * kUnit, 100);
  arena.mergeCountdown = 0;
  EXPECT_EQ(arena.TakeUnits(1), a + 256 * kUnit);
  EXPECT_EQ(arena.sizeLists[15], a + 257 * kUnit);
  EXPECT_EQ(arena.sizeLists[2], a + 297 * kUnit);
  EXPECT_EQ(arena.TakeUnits(128), a + 128 * kUnit);
  EXPECT_EQ(arena.TakeUnits(128), a);
  EXPECT_EQ(arena.sizeLists[37], 0u);
}

TEST(PpmArenaMerge, TheTopUnitNeverMergesWithTheSpareBytesPastIt) {
  // With 3 MiB the units end exactly at the end of the block, and the spare bytes after it are never
  // written: whatever they hold, even a free block's stamp, the top unit stays one unit.
  PpmArena arena;
  ASSERT_TRUE(arena.Start(3));
  const uint32_t top = arena.TakeContextUnit();
  ASSERT_EQ(top + kUnit, arena.size);
  const uint8_t stamp[kUnit] = {0xFF, 0xFF, 1, 0};
  memcpy(arena.base + arena.size, stamp, kUnit);
  arena.lowFree = arena.highFree;
  arena.ReleaseUnits(top, 1);
  arena.mergeCountdown = 0;
  EXPECT_EQ(arena.TakeUnits(2), arena.unitsFloor);
  EXPECT_EQ(arena.sizeLists[0], top);
  EXPECT_EQ(arena.sizeLists[1], 0u);
}

TEST_F(PpmArenaFull, UnitsComeOffTheTextSideUntilTheTextWouldBeReached) {
  arena.mergeCountdown = 10;
  const uint32_t floor = arena.unitsFloor;
  EXPECT_EQ(arena.TakeUnits(2), floor - 2 * kUnit);
  EXPECT_EQ(arena.unitsFloor, floor - 2 * kUnit);
  EXPECT_EQ(arena.mergeCountdown, 9);
  // The text may not meet the units: exactly one class size of room is not enough.
  arena.textTop = arena.unitsFloor - 4 * kUnit;
  EXPECT_EQ(arena.TakeUnits(4), 0u);
  arena.textTop--;
  EXPECT_EQ(arena.TakeUnits(4), arena.textTop + 1);
}

TEST_F(PpmArenaFull, GrowAndShrinkMoveOnlyAcrossClasses) {
  arena.mergeCountdown = 10;
  const uint32_t b = Block(3);
  for (uint32_t i = 0; i < 3 * kUnit; i++) arena.base[b + i] = static_cast<uint8_t>(i);
  // 4 units need a new block, and there is no memory left for one.
  arena.textTop = arena.unitsFloor - 10;
  EXPECT_EQ(arena.GrowBlock(b, 3), 0u);
  arena.textTop = 0;
  const uint32_t free4 = Block(4);
  arena.ReleaseUnits(free4, 4);
  const uint32_t grown = arena.GrowBlock(b, 3);
  EXPECT_EQ(grown, free4);
  for (uint32_t i = 0; i < 3 * kUnit; i++) ASSERT_EQ(arena.base[grown + i], i);
  EXPECT_EQ(arena.sizeLists[2], b);  // the old block went back to its list
  const uint32_t six = Block(6);
  EXPECT_EQ(arena.GrowBlock(six, 5), six);  // 5 and 6 units are the same class

  // Shrinking to a class with a listed block moves there; otherwise the tail is split off in place.
  EXPECT_EQ(arena.ShrinkBlock(grown, 4, 3), b);
  EXPECT_EQ(arena.sizeLists[3], grown);
  const uint32_t big = Block(8);
  EXPECT_EQ(arena.ShrinkBlock(big, 8, 2), big);
  EXPECT_EQ(arena.sizeLists[4], big + 2 * kUnit);
}

}  // namespace
