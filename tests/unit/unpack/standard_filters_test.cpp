#include "unpack/standard_filters.h"

#include <string.h>

#include <vector>

#include <gtest/gtest.h>

#include "crypt/crc32.h"
#include "unpack/filter_vm.h"
#include "vm_assembler.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct KnownProgram {
  StandardFilter type;
  uint32_t length;
  uint32_t crc;
};
const KnownProgram kKnownPrograms[] = {
    {X86Call, 53, 0xAD576887},   {X86CallJump, 57, 0x3CD7E57E},  {Ia64Branch, 120, 0x3769893F},
    {DeltaBytes, 29, 0x0E06077D}, {RgbImage, 149, 0x1C2C5DC8},    {AudioPredict, 216, 0xBC85E701},
    {UpcaseText, 40, 0x46B9C560},
};

Bytes StandardCode(StandardFilter type) {
  for (const KnownProgram& p : kKnownPrograms) {
    if (p.type == type) return CodeWithCrc(p.length, p.crc);
  }
  return {};
}

struct Registers {
  uint32_t r0 = 0;
  uint32_t r1 = 0;
  uint32_t r6 = 0;  // the block's position in the output file
};

// Each routine is reached the way an archive reaches it: a code recognised by Prepare, run by Execute over a
// block set up as a filter record sets it up.
class StandardFiltersTest : public ::testing::Test {
 protected:
  void SetUp() override { vm.EnsureMemory(); }

  Bytes Filter(StandardFilter type, const Bytes& input, Registers regs = {}) {
    const Bytes code = StandardCode(type);
    vm.Prepare(code.data(), uint32_t(code.size()), program);
    EXPECT_EQ(program.commands[0].opcode, VmOpcode::Standard);
    vm.PlaceInMemory(0, input.data(), uint32_t(input.size()));
    const uint32_t length = uint32_t(input.size());
    SetUpRun(program, {regs.r0, regs.r1, 0, VmGlobalAddress, length, 0, regs.r6}, length);
    vm.Execute(program);
    return Bytes(vm.memory + program.outputStart, vm.memory + program.outputStart + program.outputSize);
  }

  FilterVm vm;
  FilterProgram program;
};

TEST_F(StandardFiltersTest, PrepareRecognisesEachStandardProgramByLengthAndCrc) {
  for (const KnownProgram& p : kKnownPrograms) {
    const Bytes code = CodeWithCrc(p.length, p.crc);
    ASSERT_EQ(code.size(), p.length);
    ASSERT_EQ(~Crc32Update(0xFFFFFFFF, code.data(), p.length), p.crc);
    vm.Prepare(code.data(), p.length, program);
    ASSERT_EQ(program.commandCount, 2u) << p.type;
    EXPECT_EQ(program.commands[0].opcode, VmOpcode::Standard);
    EXPECT_EQ(program.commands[0].first.value, uint32_t(p.type));
    EXPECT_EQ(program.commands[1].opcode, VmOpcode::Ret);

    // The same CRC at another length is an ordinary program.
    const Bytes longer = CodeWithCrc(p.length + 1, p.crc);
    vm.Prepare(longer.data(), p.length + 1, program);
    EXPECT_NE(program.commands[0].opcode, VmOpcode::Standard) << p.type;
  }
}

TEST_F(StandardFiltersTest, UnknownTypesDoNothing) {
  vm.registers[4] = 16;
  vm.Write32(VmGlobalAddress + VmGlobalOutputPos, 0x1234);
  memset(vm.memory, 0xE8, 64);
  for (uint32_t type : {0u, 8u, 0xFFFFFFFFu}) RunStandard(vm, type);
  EXPECT_EQ(vm.Read32(VmGlobalAddress + VmGlobalOutputPos), 0x1234u);
  EXPECT_EQ(vm.Read32(0), 0xE8E8E8E8u);
}

TEST_F(StandardFiltersTest, X86AddressesAreMadeRelativeAgain) {
  struct Case {
    const char* name;
    StandardFilter type;
    uint32_t fileOffset;
    Bytes input;
    Bytes expected;
  };
  const Case cases[] = {
      {"positive address", X86Call, 0, {0xE8, 0x10, 0, 0, 0, 9, 9, 9, 9}, {0xE8, 0x0F, 0, 0, 0, 9, 9, 9, 9}},
      {"file offset counts", X86Call, 0x100, {0xE8, 0x10, 0x02, 0, 0, 9, 9, 9, 9},
       {0xE8, 0x0F, 0x01, 0, 0, 9, 9, 9, 9}},
      {"largest address", X86Call, 0, {0xE8, 0xFF, 0xFF, 0xFF, 0, 9, 9, 9, 9},
       {0xE8, 0xFE, 0xFF, 0xFF, 0, 9, 9, 9, 9}},
      {"address beyond the image", X86Call, 0, {0xE8, 0, 0, 0, 1, 9, 9, 9, 9}, {0xE8, 0, 0, 0, 1, 9, 9, 9, 9}},
      {"negative, before the start", X86Call, 0, {0xE8, 0xFD, 0xFF, 0xFF, 0xFF, 9, 9, 9, 9},
       {0xE8, 0xFD, 0xFF, 0xFF, 0xFF, 9, 9, 9, 9}},
      {"negative, inside", X86Call, 10, {0xE8, 0xFD, 0xFF, 0xFF, 0xFF, 9, 9, 9, 9},
       {0xE8, 0xFD, 0xFF, 0xFF, 0x00, 9, 9, 9, 9}},
      {"jump ignored by the call filter", X86Call, 0, {0xE9, 0x10, 0, 0, 0, 9, 9, 9, 9},
       {0xE9, 0x10, 0, 0, 0, 9, 9, 9, 9}},
      {"jump converted by the jump filter", X86CallJump, 0, {0xE9, 0x10, 0, 0, 0, 9, 9, 9, 9},
       {0xE9, 0x0F, 0, 0, 0, 9, 9, 9, 9}},
      {"call converted by the jump filter", X86CallJump, 2, {0xE8, 0x10, 0, 0, 0, 9, 9, 9, 9},
       {0xE8, 0x0D, 0, 0, 0, 9, 9, 9, 9}},
      {"marker bytes inside an address are skipped", X86Call, 0, {0xE8, 0xE8, 0, 0, 0, 0xE8, 5, 0, 0, 0, 9, 9, 9, 9},
       {0xE8, 0xE7, 0, 0, 0, 0xE8, 0xFF, 0xFF, 0xFF, 0xFF, 9, 9, 9, 9}},
      {"last marker examined", X86Call, 0, {9, 9, 9, 9, 0xE8, 0x10, 0, 0, 0}, {9, 9, 9, 9, 0xE8, 0x0B, 0, 0, 0}},
      {"marker in the last four bytes", X86Call, 0, {9, 9, 9, 9, 9, 0xE8, 0x10, 0, 0},
       {9, 9, 9, 9, 9, 0xE8, 0x10, 0, 0}},
      {"block shorter than four bytes", X86Call, 0, {0xE8, 0x10, 0}, {0xE8, 0x10, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(Filter(c.type, c.input, {0, 0, c.fileOffset}), c.expected) << c.name;
}

// Bit fields of IA-64 bundles, set and read one bit at a time.
void PutField(Bytes& data, size_t byteOffset, uint32_t bitPos, uint32_t count, uint32_t value) {
  for (uint32_t i = 0; i < count; i++) {
    const uint32_t bit = bitPos + i;
    uint8_t& b = data[byteOffset + bit / 8];
    b = uint8_t((b & ~(1u << (bit % 8))) | (((value >> i) & 1) << (bit % 8)));
  }
}

TEST_F(StandardFiltersTest, Ia64BranchTargetsCountBundlesFromTheFileStart) {
  Bytes input(48);
  for (size_t i = 0; i < input.size(); i++) input[i] = uint8_t(i * 73 + 5);
  // Bundle 0: template 0x10, branch in slot 2 only.
  PutField(input, 0, 0, 5, 0x10);
  PutField(input, 0, 87 + 37, 4, 5);
  PutField(input, 0, 87 + 13, 20, 0x12345);
  // Bundle 1: template 0x16, all three slots may branch; slot 1 holds another kind of instruction.
  PutField(input, 16, 0, 5, 0x16);
  PutField(input, 16, 5 + 37, 4, 5);
  PutField(input, 16, 5 + 13, 20, 0x00010);
  PutField(input, 16, 46 + 37, 4, 4);
  PutField(input, 16, 87 + 37, 4, 5);
  PutField(input, 16, 87 + 13, 20, 0x00002);
  // Bundle 2 starts too close to the block end to be examined.
  PutField(input, 32, 0, 5, 0x10);
  PutField(input, 32, 87 + 37, 4, 5);

  Bytes expected = input;
  const uint32_t fileOffset = 0x35;  // bundle number 3 at the block start
  PutField(expected, 0, 87 + 13, 20, 0x12345 - 3);
  PutField(expected, 16, 5 + 13, 20, 0x10 - 4);
  PutField(expected, 16, 87 + 13, 20, (0x2 - 4) & 0xFFFFF);
  EXPECT_EQ(Filter(Ia64Branch, input, {0, 0, fileOffset}), expected);

  // Templates below 16 hold no branch; blocks shorter than 21 bytes are left alone.
  Bytes plain = input;
  PutField(plain, 0, 0, 5, 0x0F);
  PutField(plain, 16, 0, 5, 0x00);
  EXPECT_EQ(Filter(Ia64Branch, plain, {0, 0, fileOffset}), plain);
  const Bytes shortBlock(input.begin(), input.begin() + 20);
  EXPECT_EQ(Filter(Ia64Branch, shortBlock, {0, 0, fileOffset}), shortBlock);
}

TEST_F(StandardFiltersTest, DeltaBytesUndoesTheDifferencesOfEachChannel) {
  EXPECT_EQ(Filter(DeltaBytes, {1, 2, 3, 4, 5, 6}, {3}), (Bytes{0xFF, 0xFD, 0xFB, 0xFD, 0xF9, 0xF5}));
  EXPECT_EQ(program.outputStart, 6u);
  EXPECT_EQ(Filter(DeltaBytes, {1, 2, 3, 4}, {1}), (Bytes{0xFF, 0xFD, 0xFA, 0xF6}));
  // More channels than bytes: every byte is a channel of its own (and the routine ends at once).
  EXPECT_EQ(Filter(DeltaBytes, {1, 2, 3}, {0xFFFFFFFF}), (Bytes{0xFF, 0xFE, 0xFD}));
}

TEST_F(StandardFiltersTest, DeltaBytesLeavesAnOversizedBlockAlone) {
  const uint32_t length = 0x1E000;
  memset(vm.memory + length, 0xCC, length);
  const Bytes output = Filter(DeltaBytes, Bytes(length, 1), {1});
  ASSERT_EQ(output.size(), length);
  EXPECT_EQ(output.front(), 0xCC);
  EXPECT_EQ(output.back(), 0xCC);
}

TEST_F(StandardFiltersTest, RgbImagePredictsFromLeftUpperAndUpperLeft) {
  // Two rows of three pixels (9 bytes a row). Channel 0 is built to take each of the three predictions once:
  // the left neighbour at byte 9, the upper one at byte 12, the upper-left one at byte 15.
  const Bytes input = {0xF6, 0xF6, 0xF6, 0x0A, 0xF6, 0xFD,  // channel 0
                       0xFF, 0, 0, 0, 0, 0,                 // channel 1: constant 1
                       0, 0, 0, 0, 0, 0};                   // channel 2: constant 0
  // Channel 0 decodes to 10 20 30 20 40 33; green (1) is then added to red and blue.
  const Bytes expected = {11, 1, 1, 21, 1, 1, 31, 1, 1, 21, 1, 1, 41, 1, 1, 34, 1, 1};
  EXPECT_EQ(Filter(RgbImage, input, {9, 0}), expected);
  EXPECT_EQ(program.outputStart, 18u);
}

TEST_F(StandardFiltersTest, RgbImageWithANegativeRedPositionOnlySetsTheOutputPosition) {
  memset(vm.memory + 6, 0xCC, 6);
  EXPECT_EQ(Filter(RgbImage, {1, 2, 3, 4, 5, 6}, {9, 0x80000000}), Bytes(6, 0xCC));
}

TEST_F(StandardFiltersTest, RgbImageWithAbsurdWidthsStaysInsideTheMachine) {
  const Bytes input(300, 7);
  for (uint32_t width : {0u, 1u, 2u, 0x80000000u, 0x80000003u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    EXPECT_EQ(Filter(RgbImage, input, {width, 0}).size(), input.size()) << width;
  }
}

TEST_F(StandardFiltersTest, AudioPredictAdaptsItsWeightsEvery32Bytes) {
  // A constant input of 1: with all weights 0 each output is the previous minus 1. After 32 more bytes the
  // weight of the last delta has won (its error sum is the smallest), which predicts one lower from byte 33 on.
  Bytes expected;
  for (uint32_t i = 0; i < 33; i++) expected.push_back(uint8_t(-(int(i) + 1)));
  expected.push_back(0xDD);
  EXPECT_EQ(Filter(AudioPredict, Bytes(34, 1), {1}), expected);

  // Two channels interleaved, each with its own state.
  Bytes twoChannels;
  for (uint8_t b : expected) twoChannels.insert(twoChannels.end(), {b, b});
  EXPECT_EQ(Filter(AudioPredict, Bytes(68, 1), {2}), twoChannels);
  EXPECT_EQ(program.outputStart, 68u);
}

TEST_F(StandardFiltersTest, AudioPredictWithHugeChannelCountsEndsAtOnce) {
  const Bytes output = Filter(AudioPredict, {1, 2, 3}, {0x7FFFFFFF});
  EXPECT_EQ(output, (Bytes{0xFF, 0xFE, 0xFD}));
}

TEST_F(StandardFiltersTest, UpcaseTextRemovesTheEscapes) {
  EXPECT_EQ(Filter(UpcaseText, {0x61, 2, 2, 2, 0x61, 0x62}), (Bytes{0x61, 2, 0x41, 0x62}));
  EXPECT_EQ(program.outputStart, 6u);
  EXPECT_EQ(vm.Read32(VmGlobalAddress + VmGlobalBlockLength), 4u);
  EXPECT_EQ(Filter(UpcaseText, {'t', 'e', 'x', 't'}), (Bytes{'t', 'e', 'x', 't'}));
}

}  // namespace
