// Filter records in LZ streams and how their runs are applied when the window is flushed.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "lz_stream_builder.h"
#include "unpack/filter_step_budget.h"
#include "unpack/lz_decoder.h"
#include "unpack/packed_data_pipe.h"
#include "vm_assembler.h"

namespace {

constexpr uint32_t kWindow = LzDecoder::kWindowSize;

std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> out(n);
  for (size_t i = 0; i < n; i++) {
    seed = seed * 1103515245u + 12345u;
    out[i] = static_cast<uint8_t>(seed >> 16);
  }
  return out;
}

// Programs, as byte code.
std::vector<uint8_t> IncrementFirstByte() { return VmAssembler().OpB(VmOpcode::Inc, AtAddress(0)).Code(); }
// The first byte gets the run's use count added (R5).
std::vector<uint8_t> AddUseCount() { return VmAssembler().OpB(VmOpcode::Add, AtAddress(0), R(5)).Code(); }
// The first byte becomes the low byte of the block's position in the output (R6).
std::vector<uint8_t> StorePosition() { return VmAssembler().OpB(VmOpcode::Mov, AtAddress(0), R(6)).Code(); }
// The output is the block without its first byte.
std::vector<uint8_t> DropFirstByte() {
  return VmAssembler()
      .Op(VmOpcode::Mov, AtAddress(VmGlobalAddress + VmGlobalOutputPos), Imm(1))
      .Op(VmOpcode::Sub, AtAddress(VmGlobalAddress + VmGlobalBlockLength), Imm(1))
      .Code();
}
// The output claims ten bytes more than the block.
std::vector<uint8_t> GrowOutput() {
  return VmAssembler().Op(VmOpcode::Add, AtAddress(VmGlobalAddress + VmGlobalBlockLength), Imm(10)).Code();
}
// A counter in the first persistent byte, kept from run to run, copied to the first byte of the block. The
// static data byte would land on the counter if the counter were not kept (the global area would then be
// only the 64 fixed bytes long).
std::vector<uint8_t> PersistentCounter() {
  return VmAssembler()
      .Static({0})
      .OpB(VmOpcode::Inc, AtAddress(VmGlobalAddress + VmFixedGlobalSize))
      .OpB(VmOpcode::Mov, AtAddress(0), AtAddress(VmGlobalAddress + VmFixedGlobalSize))
      .Op(VmOpcode::Mov, AtAddress(VmGlobalAddress + VmGlobalKeepSize), Imm(1))
      .Code();
}

FilterRecordFields Define(uint32_t number, uint32_t start, uint32_t length, std::vector<uint8_t> code) {
  FilterRecordFields r;
  r.hasNumber = true;
  r.number = number + 1;
  r.blockStart = start;
  r.hasLength = true;
  r.blockLength = length;
  r.code = std::move(code);
  return r;
}
FilterRecordFields Use(uint32_t number, uint32_t start, uint32_t length) {
  FilterRecordFields r;
  r.hasNumber = true;
  r.number = number + 1;
  r.blockStart = start;
  r.hasLength = true;
  r.blockLength = length;
  return r;
}

class FilterSchedTest : public ::testing::Test {
 protected:
  // Each test decodes as the first archive of a run, and leaves a full allowance to the tests after it.
  FilterSchedTest() : decoder(&pipe) {
    filterStepBudget.Restart();
    decoder.AllocateWindow();
  }
  ~FilterSchedTest() override { filterStepBudget.Restart(); }
  std::vector<uint8_t> Decode(const std::vector<uint8_t>& stream, size_t target, bool solid = false) {
    return DecodeFromMemory(decoder, pipe, stream, static_cast<int64_t>(target), solid);
  }
  // Fills the output with distinct data up to a position (at least 4,000 bytes), cheaply: long matches
  // of an older stretch.
  static void FillTo(LzStreamBuilder& b, size_t position) {
    if (b.Expected().size() < 4000) b.Literals(Pattern(4000 - b.Expected().size(), 3));
    while (b.Expected().size() + 258 <= position) b.Match(258, 3999);
    while (b.Expected().size() < position) b.Literal(static_cast<uint8_t>(b.Expected().size()));
  }

  PackedDataPipe pipe;
  LzDecoder decoder;
};

struct Case {
  const char* name;
  // Writes the stream and returns the expected output.
  std::function<std::vector<uint8_t>(LzStreamBuilder&)> write;
};

TEST_F(FilterSchedTest, RunsAreAppliedToTheirBlocks) {
  const std::vector<Case> cases = {
      {"a new definition filters the block ahead",
       [](LzStreamBuilder& b) {
         b.Literals(Pattern(10, 1));
         b.Filter(Define(0, 5, 20, IncrementFirstByte()));
         b.Literals(Pattern(40, 2));
         std::vector<uint8_t> e = b.Expected();
         e[15]++;
         return e;
       }},
      {"a record with no flags reuses the last definition and its block length",
       [](LzStreamBuilder& b) {
         b.Filter(Define(0, 0, 8, IncrementFirstByte()));
         b.Literals(Pattern(10, 1));
         FilterRecordFields again;
         again.blockStart = 2;
         b.Filter(again);
         b.Literals(Pattern(20, 2));
         std::vector<uint8_t> e = b.Expected();
         e[0]++;
         e[12]++;
         return e;
       }},
      {"start with 258 added, registers and use counts",
       [](LzStreamBuilder& b) {
         b.Filter(Define(0, 0, 4, AddUseCount()));
         FilterRecordFields far = Use(0, 1, 4);
         far.plus258 = true;  // block at 259
         b.Filter(far);
         FilterRecordFields set = Use(0, 300, 4);
         set.registerMask = 1u << 5;  // R5 replaced by the record
         set.registers[5] = 40;
         b.Filter(set);
         b.Literals(Pattern(400, 5));
         std::vector<uint8_t> e = b.Expected();
         e[259] += 1;
         e[300] += 40;
         return e;
       }},
      {"the block position in the output reaches the program",
       [](LzStreamBuilder& b) {
         b.Literals(Pattern(1000, 1));
         b.Filter(Define(0, 77, 10, StorePosition()));
         b.Literals(Pattern(100, 2));
         std::vector<uint8_t> e = b.Expected();
         e[1077] = 1077 & 0xFF;
         return e;
       }},
      {"an output of another size replaces the block",
       [](LzStreamBuilder& b) {
         b.Filter(Define(0, 3, 6, DropFirstByte()));
         b.Literals(Pattern(12, 1));
         std::vector<uint8_t> e = b.Expected();
         e.erase(e.begin() + 3);
         return e;
       }},
      {"two runs on one block are chained",
       [](LzStreamBuilder& b) {
         b.Filter(Define(0, 2, 10, DropFirstByte()));
         b.Filter(Define(1, 2, 9, IncrementFirstByte()));  // takes the first run's 9-byte output
         b.Literals(Pattern(20, 1));
         std::vector<uint8_t> e = b.Expected();
         e.erase(e.begin() + 2);
         e[2]++;
         return e;
       }},
      {"a run whose length does not match the previous output is not chained",
       [](LzStreamBuilder& b) {
         b.Filter(Define(0, 2, 10, DropFirstByte()));
         b.Filter(Define(1, 2, 10, IncrementFirstByte()));  // its block was consumed: it never runs
         b.Literals(Pattern(20, 1));
         std::vector<uint8_t> e = b.Expected();
         e.erase(e.begin() + 2);
         return e;
       }},
      {"definition number 0 discards every filter and defines 0 anew",
       [](LzStreamBuilder& b) {
         b.Filter(Define(0, 0, 4, AddUseCount()));
         b.Filter(Define(1, 4, 4, AddUseCount()));
         b.Literals(Pattern(8, 1));
         FilterRecordFields reset;
         reset.hasNumber = true;
         reset.number = 0;
         reset.blockStart = 2;
         reset.hasLength = true;
         reset.blockLength = 4;
         reset.code = IncrementFirstByte();
         b.Filter(reset);
         b.Filter(Use(0, 8, 4));  // the new definition 0, used a second time
         b.Literals(Pattern(20, 2));
         // The runs scheduled before the reset are gone with it.
         std::vector<uint8_t> e = b.Expected();
         e[10]++;
         e[16]++;
         return e;
       }},
      {"persistent data carries from run to run",
       [](LzStreamBuilder& b) {
         b.Filter(Define(0, 0, 4, PersistentCounter()));
         b.Filter(Use(0, 10, 4));
         b.Filter(Use(0, 20, 4));
         b.Literals(Pattern(30, 1));
         std::vector<uint8_t> e = b.Expected();
         e[0] = 1;
         e[10] = 2;
         e[20] = 3;
         return e;
       }},
      {"a filtered block is cut at the entry's size like any other output",
       [](LzStreamBuilder& b) {
         b.Literals(Pattern(10, 1));
         b.Filter(Define(0, 0, 5, GrowOutput()));
         b.Literals(Pattern(5, 2));
         return b.Expected();  // the ten extra bytes of the program's output do not appear
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LzStreamBuilder b;
    b.Tables();
    const std::vector<uint8_t> expected = c.write(b);
    b.EndOfEntry(false);
    EXPECT_EQ(Decode(b.Finish(), expected.size()), expected);
  }
}

// Blocks near the window's end: flushes happen once fewer than 260 bytes are free before unflushed data.
TEST_F(FilterSchedTest, BlocksAcrossTheWindowEnd) {
  struct WrapCase {
    const char* name;
    uint32_t recordAt;   // output position of the record
    uint32_t start;      // its block start
    uint32_t length;
    uint32_t filteredAt;  // output position whose byte the filter changes
  };
  const std::vector<WrapCase> cases = {
      // Assembled from the window's end and start before the run.
      {"a block that wraps", kWindow - 100, 0, 200, kWindow - 100},
      // Still incomplete at the flush near the window's end: the flush stops at its start and the block
      // waits for a later flush.
      {"a block incomplete at a flush", kWindow - 1000, 700, 1000, kWindow - 300},
      // Beyond the data still to be flushed, so in the next pass over the window: skipped once.
      {"a block in the next pass", 4000, kWindow - 4000 + 5000, 50, kWindow + 5000},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.name);
    LzStreamBuilder b;
    b.Tables();
    FillTo(b, c.recordAt);
    ASSERT_EQ(b.Expected().size(), c.recordAt);
    b.Filter(Define(0, c.start, c.length, IncrementFirstByte()));
    FillTo(b, std::max<size_t>(c.filteredAt + c.length + 500, kWindow + 1000));
    b.EndOfEntry(false);
    std::vector<uint8_t> expected = b.Expected();
    expected[c.filteredAt]++;
    const std::vector<uint8_t> out = Decode(b.Finish(), expected.size());
    ASSERT_EQ(out.size(), expected.size());
    for (size_t i = 0; i < out.size(); i++) ASSERT_EQ(out[i], expected[i]) << "at " << i;
  }
}

// Definitions, their use counts and persistent data live on through a solid archive's entries; a
// non-solid entry starts without any.
TEST_F(FilterSchedTest, DefinitionsCarryAcrossSolidEntries) {
  LzStreamBuilder b;
  b.Tables();
  b.Filter(Define(0, 0, 4, PersistentCounter()));
  b.Filter(Define(1, 10, 4, AddUseCount()));
  b.Literals(Pattern(20, 1));
  b.EndOfEntry(false);
  const std::vector<uint8_t> first = b.TakeEntry();
  b.Filter(Use(0, 0, 4));
  b.Filter(Use(1, 10, 4));
  b.Literals(Pattern(20, 2));
  b.EndOfEntry(false);
  const std::vector<uint8_t> second = b.TakeEntry();

  std::vector<uint8_t> e = b.Expected();
  e[0] = 1;
  e[20] = 2;   // the counter went on
  e[30] += 1;  // definition 1's second use
  EXPECT_EQ(Decode(first, 20), std::vector<uint8_t>(e.begin(), e.begin() + 20));
  EXPECT_EQ(Decode(second, 20, true), std::vector<uint8_t>(e.begin() + 20, e.end()));

  // Not solid: the definitions are gone, so a record that only uses one fails and ends the entry.
  LzStreamBuilder fresh;
  fresh.Tables();
  fresh.Literals(Pattern(5, 3));
  fresh.Filter(Use(0, 0, 4));
  fresh.Literals(Pattern(5, 4));
  fresh.EndOfEntry(false);
  const std::vector<uint8_t> out = Decode(fresh.Finish(), 10);
  EXPECT_EQ(out, std::vector<uint8_t>(fresh.Expected().begin(), fresh.Expected().begin() + 5));
}

TEST_F(FilterSchedTest, BadRecordsEndTheEntry) {
  struct BadCase {
    const char* name;
    FilterRecordFields record;
  };
  FilterRecordFields absent = Use(3, 0, 4);
  FilterRecordFields noCode = Define(0, 0, 4, {});
  FilterRecordFields bigData = Define(0, 0, 4, IncrementFirstByte());
  bigData.hasData = true;
  bigData.data.assign(VmPersistentLimit + 1, 7);
  const std::vector<BadCase> cases = {
      {"a definition that does not exist", absent},
      {"a new definition without code", noCode},
      {"persistent data over the limit", bigData},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    LzStreamBuilder b;
    b.Tables();
    b.Literals(Pattern(6, 1));
    b.Filter(c.record);
    b.Literals(Pattern(6, 2));
    b.EndOfEntry(false);
    EXPECT_EQ(Decode(b.Finish(), 12), std::vector<uint8_t>(b.Expected().begin(), b.Expected().begin() + 6));
  }
}

// Runs whose blocks lie far ahead stay scheduled; past the limit of pending runs a record fails.
TEST_F(FilterSchedTest, PendingRunsAreLimited) {
  LzStreamBuilder b;
  b.Tables();
  b.Filter(Define(0, 1000000, 10, IncrementFirstByte()));
  for (uint32_t i = 1; i < FilterPendingLimit; i++) b.Filter(Use(0, 1000000, 10));
  b.Literal('a');
  b.Filter(Use(0, 1000000, 10));
  b.Literal('b');
  b.EndOfEntry(false);
  const std::vector<uint8_t> out = Decode(b.Finish(), 2);
  EXPECT_EQ(std::string(out.begin(), out.end()), "a");
}

// A program that never ends.
std::vector<uint8_t> LoopForever() { return VmAssembler().Op(VmOpcode::Jmp, Target(0)).Code(); }
// An honest byte-code transform: every byte of the block incremented, four steps per byte.
std::vector<uint8_t> IncrementEveryByte() {
  return VmAssembler()
      .OpB(VmOpcode::Inc, At(0))
      .Op(VmOpcode::Inc, R(0))
      .Op(VmOpcode::Cmp, R(0), R(4))
      .Op(VmOpcode::Jb, Target(0))
      .Code();
}

// Many looping definitions, each over a small block, followed by an honest program over a large block: the
// loops together stop at the archive's allowance instead of taking the full per-run limit each, and the honest
// program still runs on the credit of its own block.
TEST_F(FilterSchedTest, LoopingProgramsShareOneBoundedBudget) {
  constexpr uint32_t kLoops = 12;
  constexpr uint32_t kLoopBlock = 16;
  constexpr uint32_t kHonestBlock = 60000;
  filterStepBudget.Restart();
  LzStreamBuilder b;
  b.Tables();
  for (uint32_t i = 0; i < kLoops; i++) {
    b.Filter(Define(i, 0, kLoopBlock, LoopForever()));
    b.Literals(Pattern(kLoopBlock, i));
  }
  FillTo(b, 8000);
  const size_t honestStart = b.Expected().size();
  b.Filter(Define(kLoops, 0, kHonestBlock, IncrementEveryByte()));
  FillTo(b, honestStart + kHonestBlock + 100);
  b.EndOfEntry(false);
  std::vector<uint8_t> expected = b.Expected();
  for (size_t i = honestStart; i < honestStart + kHonestBlock; i++) expected[i]++;

  const std::vector<uint8_t> out = Decode(b.Finish(), expected.size());
  // The looping blocks come out as the machine left them; everything after them must be exact.
  ASSERT_EQ(expected.size(), out.size());
  EXPECT_TRUE(std::equal(expected.begin() + kLoops * kLoopBlock, expected.end(), out.begin() + kLoops * kLoopBlock));

  const int64_t credited = kFilterStepsPerBlockByte * (kLoops * kLoopBlock + kHonestBlock);
  const int64_t spent = kFilterStepAllowance + credited - filterStepBudget.Left();
  // Each loop alone would have taken the whole per-run limit: more than the allowance for them all.
  EXPECT_GT(int64_t{kLoops} * VmStepLimit, kFilterStepAllowance);
  EXPECT_LE(spent, kFilterStepAllowance + credited);
  EXPECT_GE(spent, int64_t{4} * kHonestBlock);
}

// The allowance belongs to one archive: a restart gives a looping program its full per-run limit again.
TEST_F(FilterSchedTest, TheAllowanceStartsAgainWithEachArchive) {
  for (int archive = 0; archive < 2; archive++) {
    SCOPED_TRACE(archive);
    filterStepBudget.Restart();
    LzStreamBuilder b;
    b.Tables();
    for (uint32_t i = 0; i < 3; i++) {
      b.Filter(Define(i, 0, 8, LoopForever()));
      b.Literals(Pattern(8, i));
    }
    b.EndOfEntry(false);
    Decode(b.Finish(), 24);
    EXPECT_LE(filterStepBudget.Left(), kFilterStepAllowance - 2 * int64_t{VmStepLimit});
    EXPECT_GE(filterStepBudget.Left(), 0);
  }
}

}  // namespace
