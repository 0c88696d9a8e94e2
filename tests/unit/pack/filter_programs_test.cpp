#include "pack/filter_programs.h"

#include <stdio.h>
#include <string.h>

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "crypt/crc32.h"
#include "pack/filter_delta.h"
#include "pack/filter_x86.h"
#include "unpack/filter_step_budget.h"
#include "unpack/filter_vm.h"
#include "unpack/standard_filters.h"
#include "vm_assembler.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Op = VmOpcode;

// A jump from command index `from` to command index `to`, in the shortest form the byte code has.
VmArg Jump(int from, int to) {
  const int delta = to - from;
  if (delta >= 0 && delta <= 7) return Imm(uint32_t(delta));
  if (delta >= -8 && delta <= -1) return Imm(uint32_t(delta + 16));
  if (delta >= 8 && delta <= 127) return Imm(uint32_t(delta + 8));
  if (delta >= -128 && delta <= -9) return Imm(uint32_t(delta + 264));
  return Target(uint32_t(to));
}

// Each marker's 32-bit value is turned from the absolute form back into a relative one. Commands are
// numbered in the comments (plus one in the windowed form, which starts by taking the block's position modulo
// the image size); jumps name their targets by number.
Bytes X86Program(bool jumpsToo, bool windowed, size_t& bits) {
  const int w = windowed ? 1 : 0;
  const int k = jumpsToo ? 1 : 0;  // the jump variant has one command more in its scan
  const int loop = 3 + w, positive = 18 + k + w, store = 19 + k + w, next = 20 + k + w, end = 22 + k + w;
  VmAssembler a;
  if (windowed) a.Op(Op::And, R(6), Imm(0xFFFFFF));
  a.Op(Op::Sub, R(4), Imm(4))                  // 0: R4 = where the scan ends; a block below 4 bytes stays
      .Op(Op::Jb, Jump(1 + w, end))            // 1
      .Op(Op::Mov, R(5), Imm(0x1000000))       // 2: the image size
      .Op(Op::Cmp, R(0), R(4))                 // 3 loop: R0 = the position
      .Op(Op::Jae, Jump(4 + w, end))           // 4
      .Op(Op::Mov, R(1), At(0))                // 5
      .Op(Op::Inc, R(0));                      // 6
  if (jumpsToo) a.OpB(Op::And, R(1), Imm(0xFE));  // 7: E9 reads as E8
  a.OpB(Op::Cmp, R(1), Imm(0xE8))              // 7+k
      .Op(Op::Jnz, Jump(8 + k + w, loop))      // 8+k
      .Op(Op::Mov, R(1), At(0))                // 9+k: the value V
      .Op(Op::Mov, R(2), R(0))                 // 10+k
      .Op(Op::Add, R(2), R(6))                 // 11+k: its position in the file O
      .Op(Op::Cmp, R(1), R(5))                 // 12+k
      .Op(Op::Jb, Jump(13 + k + w, positive))  // 13+k: V below the image size
      .Op(Op::Add, R(2), R(1))                 // 14+k: V negative with V + O not: then the addition carries
      .Op(Op::Jae, Jump(15 + k + w, next))     // 15+k
      .Op(Op::Add, R(1), R(5))                 // 16+k
      .Op(Op::Jmp, Jump(17 + k + w, store))    // 17+k
      .Op(Op::Sub, R(1), R(2))                 // 18+k positive
      .Op(Op::Mov, At(0), R(1))                // 19+k store
      .Op(Op::Add, R(0), Imm(4))               // 20+k next
      .Op(Op::Jmp, Jump(21 + k + w, loop))     // 21+k
      .Op(Op::Ret);                            // 22+k end
  bits = a.BitCount();
  return a.Code();
}

// Channel after channel: a running byte X (R7, whose low byte starts at 0 and whose high bits keep the stack
// empty) minus each source byte, written every R0 bytes from the block's end. R1 = source, R5 = destination.
Bytes DeltaProgram(size_t& bits) {
  const int loop = 2;
  VmAssembler a;
  a.Op(Op::Mov, At(3, VmGlobalOutputPos), R(4))  // 0: the output follows the input
      .Op(Op::Mov, R(5), R(4))                    // 1
      .OpB(Op::Sub, R(7), At(1))                  // 2 loop
      .Op(Op::Inc, R(1))                          // 3
      .OpB(Op::Mov, At(5), R(7))                  // 4
      .Op(Op::Add, R(5), R(0))                    // 5
      .Op(Op::Cmp, R(5), R(2))                    // 6: R2 = twice the block length
      .Op(Op::Jb, Jump(7, loop))                  // 7
      .Op(Op::Sub, R(5), R(4))                    // 8: past the end by the channel number: the next channel
      .Op(Op::Inc, R(5))                          // 9
      .OpB(Op::Sub, R(7), R(7))                   // 10
      .Op(Op::Cmp, R(1), R(4))                    // 11
      .Op(Op::Jnz, Jump(12, loop))                // 12
      .Op(Op::Ret);                               // 13
  bits = a.BitCount();
  return a.Code();
}

struct Program {
  const char* name;
  Bytes (*build)(size_t& bits);
  FilterCode (*emitted)();
  uint32_t length;
  uint32_t crc;
  StandardFilter type;
};

const Program kPrograms[] = {
    {"x86 call", [](size_t& bits) { return X86Program(false, false, bits); }, X86CallCode, 53, 0xAD576887, X86Call},
    {"x86 call and jump", [](size_t& bits) { return X86Program(true, false, bits); }, X86CallJumpCode, 57, 0x3CD7E57E, X86CallJump},
    {"delta", DeltaProgram, DeltaCode, 29, 0x0E06077D, DeltaBytes},
};

void PrintArray(const char* name, const Bytes& bytes) {
  printf("%s (%zu bytes):", name, bytes.size());
  for (size_t i = 0; i < bytes.size(); i++) printf("%s0x%02X,", i % 12 == 0 ? "\n    " : " ", bytes[i]);
  printf("\n");
}

TEST(FilterProgramsTest, EmittedCodesAreTheAssembledProgramsPaddedToTheStandardLengthAndCrc) {
  for (const Program& p : kPrograms) {
    size_t bits = 0;
    const Bytes program = p.build(bits);
    const Bytes padded = PadToLengthAndCrc(program, bits, p.length, p.crc);
    ASSERT_EQ(padded.size(), p.length) << p.name << ": the program takes " << bits << " bits";
    const FilterCode emitted = p.emitted();
    const Bytes actual(emitted.bytes, emitted.bytes + emitted.length);
    if (actual != padded) PrintArray(p.name, padded);
    EXPECT_EQ(actual, padded) << p.name;
    EXPECT_EQ(~Crc32Update(0xFFFFFFFF, emitted.bytes, emitted.length), p.crc) << p.name;
  }
}

// The windowed x86 programs are emitted as assembled, without padding: no reader takes them for a standard
// program, and ours recognises them by their own length and CRC.
TEST(FilterProgramsTest, WindowedX86CodesAreTheAssembledProgramsAndRecognisedByTheReader) {
  struct Windowed {
    const char* name;
    bool jumpsToo;
    FilterCode (*emitted)();
    StandardFilter type;
  };
  const Windowed cases[] = {
      {"windowed x86 call", false, X86CallWindowedCode, X86CallWindowed},
      {"windowed x86 call and jump", true, X86CallJumpWindowedCode, X86CallJumpWindowed},
  };
  for (const Windowed& c : cases) {
    size_t bits = 0;
    const Bytes program = X86Program(c.jumpsToo, true, bits);
    const FilterCode emitted = c.emitted();
    const Bytes actual(emitted.bytes, emitted.bytes + emitted.length);
    if (actual != program) PrintArray(c.name, program);
    EXPECT_EQ(actual, program) << c.name;
    const uint32_t crc = ~Crc32Update(0xFFFFFFFF, emitted.bytes, emitted.length);
    EXPECT_EQ(FindStandardFilter(emitted.length, crc), c.type) << c.name;
  }
}

// The same code with a zero byte after it (the check byte stays right, and the commands it adds follow the
// final return): no longer recognised, so the machine interprets the program.
Bytes Unrecognised(FilterCode code) {
  Bytes bytes(code.bytes, code.bytes + code.length);
  bytes.push_back(0);
  return bytes;
}

struct Registers {
  uint32_t r0 = 0;
  uint32_t r2 = 0;
  uint32_t r6 = 0;
};

class FilterProgramRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vm.EnsureMemory();
    filterStepBudget.Restart();
  }

  // Runs code over input as a scheduled run does and returns the filter's output.
  Bytes Run(const Bytes& code, const Bytes& input, Registers regs, bool expectStandard) {
    vm.Prepare(code.data(), uint32_t(code.size()), program);
    EXPECT_EQ(program.commands[0].opcode == VmOpcode::Standard, expectStandard);
    vm.PlaceInMemory(0, input.data(), uint32_t(input.size()));
    const uint32_t length = uint32_t(input.size());
    SetUpRun(program, {regs.r0, 0, regs.r2, VmGlobalAddress, length, 0, regs.r6}, length);
    vm.Execute(program);
    return Bytes(vm.memory + program.outputStart, vm.memory + program.outputStart + program.outputSize);
  }

  // The native routine's and the interpreted program's output, which must agree.
  void ExpectSameOutput(FilterCode code, const Bytes& input, Registers regs, const char* name) {
    const Bytes native = Run(Bytes(code.bytes, code.bytes + code.length), input, regs, true);
    const Bytes interpreted = Run(Unrecognised(code), input, regs, false);
    EXPECT_EQ(interpreted, native) << name;
  }

  FilterVm vm;
  FilterProgram program;
};

// Code-like bytes: markers every few bytes followed by values around the limits the filter tests.
Bytes CodeLike(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  static const uint32_t kValues[] = {0,          1,          0x00FFFFFF, 0x01000000, 0x7FFFFFFF, 0x80000000,
                                     0xFFFFFFFF, 0xFF000000, 0xFF000001, 0xFFFFF000, 0x00001000, 0x00ABCDEF};
  Bytes data(size);
  for (size_t i = 0; i < size; i++) data[i] = uint8_t(random());
  for (size_t i = 0; i + 5 <= size; i += 3 + random() % 9) {
    data[i] = random() % 3 == 0 ? 0xE9 : 0xE8;
    uint32_t v = kValues[random() % (sizeof kValues / sizeof kValues[0])];
    if (random() % 2) v += uint32_t(random() % 64) - 32;
    memcpy(&data[i + 1], &v, 4);
  }
  return data;
}

TEST_F(FilterProgramRunTest, InterpretedX86ProgramsGiveTheNativeOutput) {
  struct Case {
    const char* name;
    Bytes input;
    uint32_t fileOffset;
  };
  Bytes markersAtEnd(64, 0x90);
  for (size_t p : {54u, 59u, 60u, 61u, 63u}) markersAtEnd[p] = 0xE8;
  markersAtEnd[58] = 0xE9;
  const Case cases[] = {
      {"code-like block", CodeLike(4096, 1), 0},
      {"code-like block further in the file", CodeLike(4096, 2), 0x123456},
      {"offset past the image size", CodeLike(1000, 3), 0x01000010},
      {"offset near 2^31", CodeLike(1000, 4), 0x7FF00000},
      {"offset near 2^32", CodeLike(1000, 6), 0xFFFFF000},
      {"offset past 32 MiB", CodeLike(5000, 7), 0x02345678},
      {"markers at the block's end", markersAtEnd, 77},
      {"only markers", Bytes(40, 0xE8), 5},
      {"five bytes", {0xE8, 1, 0, 0, 0}, 0},
      {"six bytes", {0, 0xE8, 1, 0, 0, 0}, 0},
      {"four bytes", {0xE8, 1, 0, 0}, 0},
      {"three bytes", {0xE8, 1, 0}, 0},
      {"empty", {}, 0},
      {"a large block", CodeLike(0x30000, 5), 0x10000},
  };
  for (const Case& c : cases) {
    // The standard programs expect positions below 2^31; the windowed ones take any.
    if (c.fileOffset < 0x80000000) {
      ExpectSameOutput(X86CallCode(), c.input, {0, 0, c.fileOffset}, c.name);
      ExpectSameOutput(X86CallJumpCode(), c.input, {0, 0, c.fileOffset}, c.name);
    }
    ExpectSameOutput(X86CallWindowedCode(), c.input, {0, 0, c.fileOffset}, c.name);
    ExpectSameOutput(X86CallJumpWindowedCode(), c.input, {0, 0, c.fileOffset}, c.name);
  }
}

TEST_F(FilterProgramRunTest, InterpretedDeltaProgramGivesTheNativeOutput) {
  std::mt19937 random(7);
  for (uint32_t channels : {1u, 2u, 3u, 4u, 5u, 8u, 16u, 100u}) {
    for (uint32_t rows : {1u, 2u, 33u, 1000u}) {
      Bytes input(channels * rows);
      for (uint8_t& b : input) b = uint8_t(random());
      const uint32_t length = uint32_t(input.size());
      ExpectSameOutput(DeltaCode(), input, {channels, 2 * length, 0},
                       ("channels " + std::to_string(channels) + ", rows " + std::to_string(rows)).c_str());
    }
  }
  // The largest block the program handles.
  Bytes input(0x1DFFC);
  for (uint8_t& b : input) b = uint8_t(random());
  ExpectSameOutput(DeltaCode(), input, {4, 2 * uint32_t(input.size()), 0}, "largest block");
}

}  // namespace
