/*
 * Tests the filter machine from the bit level up: reading variable-length numbers, decoding byte
 * code into a command list, running that list, and collecting the output range and the data kept
 * for a later run. A test normally builds code with the assembler, has the machine prepare it into
 * the fixture's program, fills in start registers and the global area, executes, and then looks at
 * registers, flags, memory and program fields. A first command turned into RET is the sign used
 * throughout for a program that was rejected or stopped by the step limit. The step budget is
 * shared by the whole process, so it is restarted before each fixture test.
 */
#include "unpack/filter_step_budget.h"
#include "unpack/filter_vm.h"

#include <string.h>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "bit_writer.h"
#include "unpack/bit_reader.h"
#include "vm_assembler.h"

namespace {

using Op = VmOpcode;

// A machine with memory, and programs prepared and run the way a filter record sets them up: R3 at the global
// area, R4 the block length, the fixed area holding the block length.
class FilterVmTest : public ::testing::Test {
 protected:
  // Every test starts with a fresh archive's allowance of interpreted steps.
  void SetUp() override {
    // The tests on endless loops use up millions of steps from this global budget. Without a
    // restart, a later test could be stopped by what an earlier one spent.
    filterStepBudget.Restart();
    // Tests write to the machine's memory directly, some of them before any program runs, so the
    // memory has to exist from here on.
    vm.EnsureMemory();
  }

  // Decodes into the fixture's program without running it, so tests can look at the command list
  // or change the run's setup first.
  void Prepare(const std::vector<uint8_t>& code) {
    vm.Prepare(code.data(), uint32_t(code.size()), program);
  }
  // Has to be called before an Execute that expects a fresh start, because Execute leaves the kept
  // data in sharedArea, which is empty when the program keeps nothing. The list covers R0 to R6
  // only; R7 is the stack pointer, which the machine starts at the top of memory.
  void SetUpRun(uint32_t blockLength) {
    const uint32_t regs[7] = {0, 0, 0, VmGlobalAddress, blockLength, 0, 0};
    memcpy(program.initRegisters, regs, sizeof regs);
    program.sharedArea.Resize(VmFixedGlobalSize);
    memset(program.sharedArea.Data(), 0, VmFixedGlobalSize);
    // The same field is input and output: it holds the block length before the run, and the output
    // size is taken from it afterwards. A program that leaves it alone therefore returns as many
    // bytes as it was given.
    memcpy(program.sharedArea.Data() + VmGlobalBlockLength, &blockLength, 4);
  }
  // Results stay behind in vm.registers, vm.flags and program, where the tests read them. The
  // default length of 0 suits programs that are checked by registers and not by their output.
  void Run(VmAssembler& assembler, uint32_t blockLength = 0) {
    Prepare(assembler.Code());
    SetUpRun(blockLength);
    vm.Execute(program);
  }

  FilterVm vm;
  // Execute can change the command list as well as the output fields: a run stopped by the step
  // limit has its first command overwritten with RET.
  FilterProgram program;
};

// Two leading bits choose the form: 4, 8, 16 or 32 bits follow. In the 8-bit form a zero upper
// half marks a small negative number: four zero bits are followed by eight more, and the 24 bits
// above them are set. So 0x12 is read as it is in 2 + 8 = 10 bits, while 0 and then 0xFE give
// 0xFFFFFFFE in 2 + 4 + 8 = 14 bits.
TEST(ReadNumberTest, EachFormGivesItsValueAndLength) {
  struct Case {
    // Pairs of a value and the number of bits to write it in, in stream order.
    std::vector<std::pair<uint32_t, int>> bits;
    uint32_t value;
    // Length of the whole number in bits, with the two selector bits included.
    uint32_t consumed;
  };
  const Case cases[] = {
      {{{0b00, 2}, {5, 4}}, 5, 6},
      {{{0b01, 2}, {0x12, 8}}, 0x12, 10},
      {{{0b01, 2}, {0, 4}, {0xFE, 8}}, 0xFFFFFFFE, 14},
      {{{0b01, 2}, {0, 4}, {0x03, 8}}, 0xFFFFFF03, 14},
      {{{0b10, 2}, {0xBEEF, 16}}, 0xBEEF, 18},
      {{{0b11, 2}, {0x1234, 16}, {0x5678, 16}}, 0x12345678, 34},
  };
  for (const Case& c : cases) {
    BitWriter writer;
    for (const auto& [value, n] : c.bits) writer.Put(value, n);
    writer.Put(0xFFFFFFFF, 32);  // what follows must not leak in
    BitReader reader;
    reader.Load(writer.Bytes().data(), int32_t(writer.Bytes().size()));
    EXPECT_EQ(ReadNumber(reader), c.value);
    // The reader's position counts from the start of the buffer, so it equals the number's length
    // here. A wrong length would shift everything read after the number.
    EXPECT_EQ(uint32_t(reader.bytePos * 8 + reader.bitPos), c.consumed) << std::hex << c.value;
  }
}

// The program would move the output to 0x100 if it ran. With its first byte altered the check
// fails, the list shrinks to a single RET, and the output is the block itself: start 0 and the 300
// bytes set up as its length.
TEST_F(FilterVmTest, BadCheckByteGivesAnEmptyProgramThatPassesTheBlockThrough) {
  VmAssembler assembler;
  assembler.Op(Op::Mov, AtAddress(VmGlobalAddress + VmGlobalOutputPos), Imm(0x100));
  std::vector<uint8_t> code = assembler.Code();
  code[0] ^= 1;
  Prepare(code);
  ASSERT_EQ(program.commandCount, 1u);
  EXPECT_EQ(program.commands[0].opcode, Op::Ret);
  SetUpRun(300);
  vm.Execute(program);
  EXPECT_EQ(program.outputStart, 0u);
  EXPECT_EQ(program.outputSize, 300u);
}

// Covers a register, an immediate, memory through a register with and without an offset, and
// memory at a fixed address. The last has VmNoBase as its base, and its offset is the whole
// address.
TEST_F(FilterVmTest, PrepareDecodesOperandsOfEveryForm) {
  VmAssembler assembler;
  assembler.Op(Op::Mov, R(3), Imm(0x12345))
      .OpB(Op::Add, At(2), Imm(0xAB))
      .Op(Op::Sub, At(5, 0x30), AtAddress(0x3C010))
      .Op(Op::Movzx, R(1), Imm(200))  // no byte-mode bit: a full number
      .Op(Op::Pusha);
  Prepare(assembler.Code());
  // The last byte's padding bits decode as one more command before the closing RET.
  ASSERT_GE(program.commandCount, 6u);
  const VmCommand* c = program.commands.Data();
  EXPECT_EQ(c[0].opcode, Op::Mov);
  EXPECT_FALSE(c[0].narrow);
  EXPECT_EQ(c[0].first.kind, VmOperandKind::Register);
  EXPECT_EQ(c[0].first.value, 3u);
  EXPECT_EQ(c[0].second.kind, VmOperandKind::Immediate);
  EXPECT_EQ(c[0].second.value, 0x12345u);
  EXPECT_EQ(c[1].opcode, Op::Add);
  EXPECT_TRUE(c[1].narrow);
  EXPECT_EQ(c[1].first.kind, VmOperandKind::Memory);
  EXPECT_EQ(c[1].first.base, 2);
  EXPECT_EQ(c[1].first.offset, 0u);
  EXPECT_EQ(c[1].second.value, 0xABu);
  EXPECT_EQ(c[2].first.base, 5);
  EXPECT_EQ(c[2].first.offset, 0x30u);
  EXPECT_EQ(c[2].second.kind, VmOperandKind::Memory);
  EXPECT_EQ(c[2].second.base, VmNoBase);
  EXPECT_EQ(c[2].second.offset, 0x3C010u);
  EXPECT_EQ(c[3].opcode, Op::Movzx);
  EXPECT_EQ(c[3].second.value, 200u);
  EXPECT_EQ(c[4].opcode, Op::Pusha);
  EXPECT_EQ(c[program.commandCount - 1].opcode, Op::Ret);
}

// A jump's immediate is turned into a command index at decoding time. From 256 up it is absolute:
// 300 - 256 = 44. Below that it is relative to the jump's own index, here 2: 136 to 255 mean n -
// 264 (255 gives -9 + 2 = -7), 16 to 135 mean n - 8 (16 gives 8 + 2 = 10), 8 to 15 mean n - 16 (15
// gives -1 + 2 = 1), and 0 to 7 stand as they are. Negative targets stay as large unsigned
// numbers.
TEST_F(FilterVmTest, ImmediateJumpOperandsBecomeCommandIndexes) {
  struct Case {
    uint32_t n;
    uint32_t target;  // for a jump at index 2
  };
  const Case cases[] = {
      {300, 44}, {256, 0}, {255, uint32_t(-7)}, {136, uint32_t(-126)}, {135, 129},
      {16, 10},  {15, 1},  {8, uint32_t(-6)},   {7, 9},                {0, 2},
  };
  for (const Case& c : cases) {
    VmAssembler assembler;
    // The two PRINTs only move the jump to index 2, so that backward distances show. CALL follows
    // at index 3, which makes its relative targets one higher while absolute ones stay equal.
    assembler.Op(Op::Print).Op(Op::Print).Op(Op::Jnz, Imm(c.n)).Op(Op::Call, Imm(c.n)).Op(Op::Push, Imm(c.n));
    Prepare(assembler.Code());
    EXPECT_EQ(program.commands[2].first.value, c.target) << c.n;
    EXPECT_EQ(program.commands[3].first.value, c.n >= 256 ? c.target : c.target + 1) << c.n;
    EXPECT_EQ(program.commands[4].first.value, c.n) << "PUSH is not a jump";
  }
}

// With no persistent data the static bytes start right behind the fixed global area, so offset 1
// there reads the second one, 0x22.
TEST_F(FilterVmTest, StaticDataFollowsTheGlobalArea) {
  VmAssembler assembler;
  assembler.Static({0x11, 0x22, 0x33}).Op(Op::Movzx, R(0), AtAddress(VmGlobalAddress + VmFixedGlobalSize + 1));
  Run(assembler);
  ASSERT_EQ(program.constantBytes.Size(), 3u);
  EXPECT_EQ(program.constantBytes[2], 0x33);
  EXPECT_EQ(vm.registers[0], 0x22u);
}

TEST_F(FilterVmTest, StaticDataStopsAtTheEndOfTheCode) {
  VmAssembler assembler;
  // These are 1 + 2 + 8 + 16 = 27 bits, so five zero bits fill up the last byte. Reading stops
  // once the code is used up, however many bytes were announced, and no command is left but the
  // closing RET.
  assembler.Bits(1, 1).Bits(0b01, 2).Bits(200, 8).Bits(0xAABB, 16);  // 201 bytes announced, 2 given
  Prepare(assembler.Code());
  // The zero bits that pad the last byte start one more.
  ASSERT_EQ(program.constantBytes.Size(), 3u);
  EXPECT_EQ(program.constantBytes[1], 0xBB);
  EXPECT_EQ(program.constantBytes[2], 0);
  EXPECT_EQ(program.commandCount, 1u);
}

// Straight-line programs and the registers and flags they leave.
struct FlagCase {
  const char* name;
  std::function<void(VmAssembler&)> program;
  uint32_t r0;
  uint32_t flags;
};

class FilterVmFlags : public FilterVmTest, public ::testing::WithParamInterface<FlagCase> {};

// Registers start at zero, so a case that never loads R0 works on 0. The last check matters
// because a program cut off by the step limit could still leave the expected R0 and flags by
// chance.
TEST_P(FilterVmFlags, ResultAndFlags) {
  VmAssembler assembler;
  GetParam().program(assembler);
  Run(assembler);
  EXPECT_EQ(vm.registers[0], GetParam().r0);
  EXPECT_EQ(vm.flags, GetParam().flags);
  EXPECT_NE(program.commands[0].opcode, Op::Ret) << "ran into the step limit";
}

constexpr uint32_t CF = VmFlagCarry, ZF = VmFlagZero, SF = VmFlagSign;

// Sets the carry flag and nothing else that matters.
void SetCarry(VmAssembler& a) { a.Op(Op::Mov, R(1), Imm(0xFFFFFFFF)).Op(Op::Add, R(1), Imm(2)); }

// Expected values follow the machine's own rules, which differ from a real processor's in places.
// Byte-mode SHL of 0xC1 by 1 stores 0x82 but sets no carry, as the flags come from the 32-bit
// result 0x182. The two WrapsToItself cases guard the carry of ADC and SBB: 5 + 0xFFFFFFFF + 1 is
// 5 again, so comparing the result with the old value for "less than" alone would miss the carry.
const FlagCase kFlagCases[] = {
    // Byte-mode CMP and SUB take their flags from the 32-bit difference of the zero-extended bytes.
    {"CmpByteBelow", [](VmAssembler& a) { a.Op(Op::Mov, R(0), Imm(0x10)).OpB(Op::Cmp, R(0), Imm(0x20)); }, 0x10,
     CF | SF},
    {"CmpEqual", [](VmAssembler& a) { a.Op(Op::Mov, R(0), Imm(7)).Op(Op::Cmp, R(0), Imm(7)); }, 7, ZF},
    {"CmpAbove", [](VmAssembler& a) { a.Op(Op::Mov, R(0), Imm(0x90000000)).Op(Op::Cmp, R(0), Imm(1)); },
     0x90000000, SF},
    {"SubByteKeepsUpperBytes",
     [](VmAssembler& a) { a.Op(Op::Mov, R(0), Imm(0x12345610)).OpB(Op::Sub, R(0), Imm(0x20)); }, 0x123456F0,
     CF | SF},
    {"AddByteCarry", [](VmAssembler& a) { a.Op(Op::Mov, R(0), Imm(0xF0)).OpB(Op::Add, R(0), Imm(0x20)); }, 0x10,
     CF},
    {"AddByteSignFromBit7", [](VmAssembler& a) { a.Op(Op::Mov, R(0), Imm(0x70)).OpB(Op::Add, R(0), Imm(0x10)); },
     0x80, SF},
    {"AddByteZero", [](VmAssembler& a) { a.Op(Op::Mov, R(0), Imm(0x180)).OpB(Op::Add, R(0), Imm(0x80)); }, 0x100,
     CF | ZF},
    {"AddWrap", [](VmAssembler& a) { a.Op(Op::Mov, R(0), Imm(0xFFFFFFFF)).Op(Op::Add, R(0), Imm(1)); }, 0,
     CF | ZF},
    {"AddSign", [](VmAssembler& a) { a.Op(Op::Mov, R(0), Imm(0x7FFFFFFF)).Op(Op::Add, R(0), Imm(1)); },
     0x80000000, SF},
    {"DecByteZero", [](VmAssembler& a) { a.OpB(Op::Dec, R(0)); }, 0xFF, SF},
    {"IncByteFF", [](VmAssembler& a) { a.Op(Op::Mov, R(0), Imm(0x1FF)).OpB(Op::Inc, R(0)); }, 0x100, ZF},
    {"IncSign", [](VmAssembler& a) { a.Op(Op::Mov, R(0), Imm(0x7FFFFFFF)).Op(Op::Inc, R(0)); }, 0x80000000, SF},
    {"DecToZero", [](VmAssembler& a) { a.Op(Op::Mov, R(0), Imm(1)).Op(Op::Dec, R(0)); }, 0, ZF},
    {"XorZero", [](VmAssembler& a) { a.Op(Op::Mov, R(0), Imm(5)).Op(Op::Xor, R(0), R(0)); }, 0, ZF},
    {"OrSign", [](VmAssembler& a) { a.Op(Op::Or, R(0), Imm(0x80000001)); }, 0x80000001, SF},
    {"AndClears", [](VmAssembler& a) { SetCarry(a); a.Op(Op::Mov, R(0), Imm(6)).Op(Op::And, R(0), Imm(3)); }, 2,
     0},
    {"TestStoresNothing", [](VmAssembler& a) { a.Op(Op::Mov, R(0), Imm(6)).Op(Op::Test, R(0), Imm(1)); }, 6, ZF},
    {"NotByteKeepsFlags",
     [](VmAssembler& a) { a.Op(Op::Mov, R(0), Imm(0x12345600)).Op(Op::Cmp, R(0), R(0)).OpB(Op::Not, R(0)); },
     0x123456FF, ZF},
    {"NegZero", [](VmAssembler& a) { a.Op(Op::Neg, R(0)); }, 0, ZF},
    {"NegOne", [](VmAssembler& a) { a.Op(Op::Mov, R(0), Imm(1)).Op(Op::Neg, R(0)); }, 0xFFFFFFFF, CF | SF},
    {"NegByte", [](VmAssembler& a) { a.Op(Op::Mov, R(0), Imm(0x101)).OpB(Op::Neg, R(0)); }, 0x1FF, CF | SF},
    {"ShlCarry", [](VmAssembler& a) { a.Op(Op::Mov, R(0), Imm(0x80000001)).Op(Op::Shl, R(0), Imm(1)); }, 2, CF},
    {"ShlByZeroTakesCarryFromBit0", [](VmAssembler& a) { a.Op(Op::Mov, R(0), Imm(1)).Op(Op::Shl, R(0), Imm(0)); },
     1, CF},
    {"ShlByteStoresLowByte", [](VmAssembler& a) { a.Op(Op::Mov, R(0), Imm(0xC1)).OpB(Op::Shl, R(0), Imm(1)); },
     0x82, 0},
    {"ShrCarry", [](VmAssembler& a) { a.Op(Op::Mov, R(0), Imm(3)).Op(Op::Shr, R(0), Imm(1)); }, 1, CF},
    {"ShrToZero", [](VmAssembler& a) { a.Op(Op::Mov, R(0), Imm(1)).Op(Op::Shr, R(0), Imm(1)); }, 0, ZF | CF},
    {"SarSign", [](VmAssembler& a) { a.Op(Op::Mov, R(0), Imm(0x80000008)).Op(Op::Sar, R(0), Imm(4)); },
     0xF8000000, SF | CF},
    {"SarByteIsZeroExtended", [](VmAssembler& a) { a.Op(Op::Mov, R(0), Imm(0x80)).OpB(Op::Sar, R(0), Imm(1)); },
     0x40, 0},
    {"AdcWithCarry", [](VmAssembler& a) { SetCarry(a); a.Op(Op::Mov, R(0), Imm(5)).Op(Op::Adc, R(0), Imm(0)); },
     6, 0},
    {"AdcWrapsToItself",
     [](VmAssembler& a) { SetCarry(a); a.Op(Op::Mov, R(0), Imm(5)).Op(Op::Adc, R(0), Imm(0xFFFFFFFF)); }, 5, CF},
    {"AdcByte", [](VmAssembler& a) { SetCarry(a); a.Op(Op::Mov, R(0), Imm(0xFF)).OpB(Op::Adc, R(0), Imm(0)); }, 0,
     CF | ZF},
    {"SbbWithCarry", [](VmAssembler& a) { SetCarry(a); a.Op(Op::Mov, R(0), Imm(5)).Op(Op::Sbb, R(0), Imm(0)); },
     4, 0},
    {"SbbWrapsToItself",
     [](VmAssembler& a) { SetCarry(a); a.Op(Op::Mov, R(0), Imm(5)).Op(Op::Sbb, R(0), Imm(0xFFFFFFFF)); }, 5, CF},
    {"SbbBorrow", [](VmAssembler& a) { a.Op(Op::Sbb, R(0), Imm(1)); }, 0xFFFFFFFF, CF | SF},
    {"MulKeepsFlags",
     [](VmAssembler& a) {
       // The full product is 0x100020001, of which the low 32 bits are kept. CMP sets the zero
       // flag first, to show that MUL leaves it set even though its result is not zero.
       a.Op(Op::Mov, R(0), Imm(0x10001)).Op(Op::Cmp, R(0), R(0)).Op(Op::Mul, R(0), Imm(0x10001));
     },
     0x20001, ZF},
    {"MulByte", [](VmAssembler& a) { a.Op(Op::Mov, R(0), Imm(0x310)).OpB(Op::Mul, R(0), Imm(0x11)); }, 0x310, 0},
    {"DivByZeroDoesNothing", [](VmAssembler& a) { a.Op(Op::Mov, R(0), Imm(7)).Op(Op::Div, R(0), Imm(0)); }, 7, 0},
    {"DivUnsigned", [](VmAssembler& a) { a.Op(Op::Mov, R(0), Imm(0xFFFFFFFE)).Op(Op::Div, R(0), Imm(2)); },
     0x7FFFFFFF, 0},
    {"MovByte", [](VmAssembler& a) { a.Op(Op::Mov, R(0), Imm(0x12345678)).OpB(Op::Mov, R(0), Imm(0xAB)); },
     0x123456AB, 0},
    {"MovzxIgnoresUpperBytes",
     [](VmAssembler& a) {
       // The low byte 0x80 is stored at the lowest address and is the only one read; 0x12 behind
       // it must not appear. R0 starts with all bits set to prove that the upper 24 are cleared.
       a.Op(Op::Mov, AtAddress(0x100), Imm(0x1280)).Op(Op::Mov, R(0), Imm(0xFFFFFFFF));
       a.Op(Op::Movzx, R(0), AtAddress(0x100));
     },
     0x80, 0},
    {"MovsxExtendsTheSign",
     [](VmAssembler& a) {
       a.Op(Op::Mov, AtAddress(0x100), Imm(0x1280)).Op(Op::Mov, R(0), Imm(0x12345678));
       a.Op(Op::Movsx, R(0), AtAddress(0x100));
     },
     0xFFFFFF80, 0},
    {"XchgByte",
     [](VmAssembler& a) {
       // Only the low bytes change places: R0 keeps its upper 0x11 and takes 0x22 from R1.
       a.Op(Op::Mov, R(0), Imm(0x1111)).Op(Op::Mov, R(1), Imm(0x2222)).OpB(Op::Xchg, R(0), R(1));
     },
     0x1122, 0},
    {"PushPop", [](VmAssembler& a) { a.Op(Op::Push, Imm(0x1234)).Op(Op::Pop, R(0)); }, 0x1234, 0},
    {"PushStackPointerStoresTheLoweredValue", [](VmAssembler& a) { a.Op(Op::Push, R(7)).Op(Op::Pop, R(0)); },
     0x3FFFC, 0},
    {"PopIntoStackPointer",
     [](VmAssembler& a) { a.Op(Op::Push, Imm(0x1000)).Op(Op::Pop, R(7)).Op(Op::Mov, R(0), R(7)).Op(Op::Jmp, Target(1000)); },
     0x1004, 0},
    // The operand is read after the return index is pushed into the very slot it names.
    {"CallReadsItsOperandAfterThePush",
     [](VmAssembler& a) {
       // The address is worked out before the push and the value is read after it: 0x40000 - 4 =
       // 0x3FFFC, where the push has just put return index 1. The call therefore goes to command
       // 1, which loads 9. The final jump leaves the list, so the closing RET does not return to
       // that index.
       a.Op(Op::Call, At(7, 0xFFFFFFFC)).Op(Op::Mov, R(0), Imm(9)).Op(Op::Jmp, Target(1000));
     },
     9, 0},
    {"PushfPopf",
     [](VmAssembler& a) {
       // The second CMP computes 0 - 1 and replaces the zero flag with carry and sign; POPF has to
       // bring the zero flag back.
       a.Op(Op::Cmp, R(0), R(0)).Op(Op::Pushf).Op(Op::Cmp, R(0), Imm(1)).Op(Op::Popf);
     },
     0, ZF},
    {"MemoryAddressesWrap",
     [](VmAssembler& a) {
       // 0xFFFFFFF8 + 0x10 overflows 32 bits to 8, so the value is found again at address 8.
       a.Op(Op::Mov, R(1), Imm(0xFFFFFFF8)).Op(Op::Mov, At(1, 0x10), Imm(0xCAFE)).Op(Op::Mov, R(0), AtAddress(8));
     },
     0xCAFE, 0},
    {"LastAddressUsesTheSpareBytes",
     [](VmAssembler& a) {
       // A 32-bit write at the last address runs three bytes past the space into spare bytes and
       // does not wrap to address 0. The read at 0x7FFFF is masked to 0x3FFFF and gets all four
       // bytes back.
       a.Op(Op::Mov, AtAddress(0x3FFFF), Imm(0xAABBCCDD)).Op(Op::Mov, R(0), AtAddress(0x7FFFF));
     },
     0xAABBCCDD, 0},
    {"CallAndReturn",
     [](VmAssembler& a) {
       // The call skips to command 3, which loads 5; RET comes back to command 1, which adds 10.
       // The jump at command 2 ends the program before it could fall into the subroutine again.
       a.Op(Op::Call, Target(3)).Op(Op::Add, R(0), Imm(10)).Op(Op::Jmp, Target(1000));
       a.Op(Op::Mov, R(0), Imm(5)).Op(Op::Ret);
     },
     15, 0},
};

// The case name becomes part of the test's name, so it must be unique in the table and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Ops, FilterVmFlags, ::testing::ValuesIn(kFlagCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilterVmTest, PushaThenPopaRestoresEveryRegister) {
  VmAssembler assembler;
  for (uint32_t i = 0; i < 7; i++) assembler.Op(Op::Mov, R(i), Imm(0x1000 * (i + 1)));
  assembler.Op(Op::Pusha);
  for (uint32_t i = 0; i < 7; i++) assembler.Op(Op::Mov, R(i), Imm(0xDEAD));
  // PUSHA stores eight registers of four bytes, R0 first, so R0 lies 28 bytes above the lowered
  // stack pointer and R7 right at it. The R7 stored is the value from before the PUSHA.
  assembler.Op(Op::Mov, R(0), At(7, 28)).Op(Op::Mov, R(1), At(7));  // R0 as pushed first, R7 as pushed last
  // POPA overwrites R0 and R1, so the values read from the stack are saved in memory for the
  // checks below.
  assembler.Op(Op::Mov, AtAddress(0x200), R(0)).Op(Op::Mov, AtAddress(0x204), R(1));
  assembler.Op(Op::Popa);
  Run(assembler);
  for (uint32_t i = 0; i < 7; i++) EXPECT_EQ(vm.registers[i], 0x1000 * (i + 1)) << i;
  EXPECT_EQ(vm.registers[7], VmMemorySize);
  EXPECT_EQ(vm.Read32(0x200), 0x1000u);
  EXPECT_EQ(vm.Read32(0x204), VmMemorySize);
}

// Whether each conditional jump is taken after CMP a, b.
TEST_F(FilterVmTest, ConditionalJumpsFollowTheFlagsOfCmp) {
  struct Pair {
    uint32_t a, b;
  };
  // The last pair tells the sign flag from a signed comparison: 0x80000000 - 1 is 0x7FFFFFFF, so
  // JS is not taken although the first number would be the smaller one if both were signed.
  const Pair pairs[] = {{5, 5}, {3, 7}, {7, 3}, {0x80000000, 1}};
  struct Jump {
    Op op;
    std::function<bool(uint32_t, uint32_t)> taken;
  };
  const Jump jumps[] = {
      {Op::Jz, [](uint32_t a, uint32_t b) { return a == b; }},
      {Op::Jnz, [](uint32_t a, uint32_t b) { return a != b; }},
      {Op::Js, [](uint32_t a, uint32_t b) { return int32_t(a - b) < 0; }},
      {Op::Jns, [](uint32_t a, uint32_t b) { return int32_t(a - b) >= 0; }},
      {Op::Jb, [](uint32_t a, uint32_t b) { return a < b; }},
      {Op::Jbe, [](uint32_t a, uint32_t b) { return a <= b; }},
      {Op::Ja, [](uint32_t a, uint32_t b) { return a > b; }},
      {Op::Jae, [](uint32_t a, uint32_t b) { return a >= b; }},
  };
  for (const Jump& jump : jumps) {
    for (const Pair& p : pairs) {
      VmAssembler assembler;
      // Command 4 is the PRINT, so a taken jump skips only the load of 1 into R0. R0 still being 0
      // afterwards means the jump was taken.
      assembler.Op(Op::Mov, R(1), Imm(p.a)).Op(Op::Cmp, R(1), Imm(p.b)).Op(jump.op, Target(4));
      assembler.Op(Op::Mov, R(0), Imm(1)).Op(Op::Print);
      Run(assembler);
      EXPECT_EQ(vm.registers[0] == 0, jump.taken(p.a, p.b))
          << "opcode " << int(jump.op) << " after CMP " << p.a << ", " << p.b;
    }
  }
}

// Any command index at or past the end of the list stops the run normally, and that includes
// indexes that wrapped below zero: the immediate 8 at command 0 means -8, a huge unsigned number.
TEST_F(FilterVmTest, ProgramEndsWhenControlLeavesTheList) {
  struct Case {
    const char* name;
    std::function<void(VmAssembler&, uint32_t count)> program;
  };
  const Case cases[] = {
      {"jump to the command count", [](VmAssembler& a, uint32_t count) { a.Op(Op::Jmp, Target(count)); }},
      {"jump far beyond", [](VmAssembler& a, uint32_t) { a.Op(Op::Jmp, Target(0xFFFF)); }},
      {"jump backwards before the start", [](VmAssembler& a, uint32_t) { a.Op(Op::Jmp, Imm(8)); }},
      {"jump through a register",
       [](VmAssembler& a, uint32_t) { a.Op(Op::Mov, R(2), Imm(99)).Op(Op::Jmp, R(2)); }},
      {"return to a pushed index beyond",
       [](VmAssembler& a, uint32_t) { a.Op(Op::Push, Imm(1000)).Op(Op::Ret); }},
      {"return with the stack pointer past the space",
       [](VmAssembler& a, uint32_t) { a.Op(Op::Pop, R(0)).Op(Op::Ret); }},
  };
  for (const Case& c : cases) {
    uint32_t count = 0;
    for (int pass = 0; pass < 2; pass++) {  // the first pass learns the command count
      VmAssembler assembler;
      c.program(assembler, count);
      // Whatever follows must not run.
      assembler.Op(Op::Mov, AtAddress(0x300), Imm(1)).Op(Op::Jmp, Target(0));
      vm.Write32(0x300, 0);
      Prepare(assembler.Code());
      count = program.commandCount;
    }
    SetUpRun(10);
    vm.Execute(program);
    EXPECT_EQ(vm.Read32(0x300), 0u) << c.name;
    // A program stuck in a loop would also leave 0x300 at zero, but it would end by the step limit
    // and have its first command replaced. This check tells the two apart.
    EXPECT_NE(program.commands[0].opcode, Op::Ret) << c.name << ": the program must not be disabled";
  }
}

// A countdown loop of n iterations costs 1 + 2(n - 1) + 1 steps; the limit is checked at taken jumps only.
TEST_F(FilterVmTest, StepLimitEndsALongLoopAndDisablesTheProgram) {
  struct Case {
    uint32_t iterations;
    bool completes;
    uint32_t r0;
  };
  // Up to and including the last taken jump the first loop executes 1 + 2 * 12,499,999 =
  // 24,999,999 commands, the second two more, 25,000,001. The second is stopped at that jump, when
  // R0 has come down to 1.
  const Case cases[] = {{12500000, true, 0}, {12500001, false, 1}};
  for (const Case& c : cases) {
    // Each loop spends about 25 million steps, so a fresh allowance makes sure the second one
    // meets the limit of a single run and not what the first one left over.
    filterStepBudget.Restart();
    VmAssembler assembler;
    assembler.Op(Op::Mov, R(0), Imm(c.iterations)).Op(Op::Dec, R(0)).Op(Op::Jnz, Target(1));
    // Runs only if the loop ends by itself, so an output start of 5 proves completion, and 0 is
    // what the set-up area holds otherwise.
    assembler.Op(Op::Mov, AtAddress(VmGlobalAddress + VmGlobalOutputPos), Imm(5));
    Run(assembler, 100);
    EXPECT_EQ(vm.registers[0], c.r0) << c.iterations;
    EXPECT_EQ(program.commands[0].opcode == Op::Ret, !c.completes) << c.iterations;
    EXPECT_EQ(program.outputStart, c.completes ? 5u : 0u) << c.iterations;
    EXPECT_EQ(program.outputSize, 100u) << c.iterations;
  }
}

TEST_F(FilterVmTest, DisabledDefinitionDoesNothingInLaterRuns) {
  VmAssembler assembler;
  assembler.Op(Op::Inc, AtAddress(0x400)).Op(Op::Jmp, Target(0));
  Prepare(assembler.Code());
  vm.Write32(0x400, 0);
  FilterProgram run;
  // This run borrows the definition's command list and does not copy it. The RET written when the
  // limit is hit therefore lands in the definition itself, and other runs sharing the list are
  // disabled too.
  run.sharedCommands = program.commands.Data();
  run.commandCount = program.commandCount;
  run.sharedArea.Resize(VmFixedGlobalSize);
  memset(run.sharedArea.Data(), 0, VmFixedGlobalSize);
  vm.Execute(run);
  const uint32_t afterFirst = vm.Read32(0x400);
  // One pass of the loop is two commands and adds one to the counter, so a run of about 25 million
  // steps counts to roughly 12.5 million.
  EXPECT_GT(afterFirst, 12000000u);
  EXPECT_EQ(program.commands[0].opcode, Op::Ret);
  vm.Execute(run);
  EXPECT_EQ(vm.Read32(0x400), afterFirst);
}

// Each pass pushes eight registers, writes through a growing R0, moves the stack pointer to an
// arbitrary value and calls back to the start, so addresses of many kinds are tried until the step
// limit ends it. The oversized output and keep lengths must still come out within the space and
// the global area limit.
TEST_F(FilterVmTest, HostileProgramStaysInsideTheMachine) {
  VmAssembler assembler;
  assembler.Op(Op::Pusha)
      .Op(Op::Mov, At(0, 0x7FFFFFFF), R(0))
      .Op(Op::Add, R(0), Imm(0x10001))
      .Op(Op::Mov, AtAddress(VmGlobalAddress + VmGlobalOutputPos), R(0))
      .Op(Op::Mov, AtAddress(VmGlobalAddress + VmGlobalBlockLength), Imm(0xFFFFFFFF))
      .Op(Op::Mov, AtAddress(VmGlobalAddress + VmGlobalKeepSize), Imm(0xFFFFFFFF))
      .Op(Op::Mov, R(7), R(0))
      .Op(Op::Call, Target(0));
  Run(assembler, 0x3C000);
  EXPECT_EQ(program.commands[0].opcode, Op::Ret);
  EXPECT_LT(program.outputStart + program.outputSize, VmMemorySize);
  EXPECT_EQ(program.sharedArea.Size(), VmGlobalAreaLimit);
}

// Position and size are masked to the 0x40000 bytes of the space: 0x40010 becomes 0x10 and 0x80020
// becomes 0x20. If their sum then reaches the top, as 0x3FFF0 + 0x10 does, both become 0. A keep
// size other than 0 counts the bytes beyond the fixed area, so 4 keeps 64 + 4 = 68, and a huge one
// is cut to the limit.
TEST_F(FilterVmTest, OutputAndPersistentDataComeFromTheGlobalArea) {
  struct Case {
    uint32_t position, size, keep;
    uint32_t start, length, kept;
  };
  const Case cases[] = {
      {0x100, 0x20, 0, 0x100, 0x20, 0},
      {0x3FFF0, 0x10, 0, 0, 0, 0},            // ends at the top of the space: empty
      {0x40010, 0x80020, 4, 0x10, 0x20, 68},  // masked into the space
      {0, 5, 0x10000, 0, 5, VmGlobalAreaLimit},
  };
  for (const Case& c : cases) {
    VmAssembler assembler;
    assembler.Op(Op::Mov, AtAddress(VmGlobalAddress + VmGlobalOutputPos), Imm(c.position))
        .Op(Op::Mov, AtAddress(VmGlobalAddress + VmGlobalBlockLength), Imm(c.size))
        .Op(Op::Mov, AtAddress(VmGlobalAddress + VmGlobalKeepSize), Imm(c.keep))
        .Op(Op::Mov, AtAddress(VmGlobalAddress + VmFixedGlobalSize), Imm(0x5A5A5A5A));
    Run(assembler, 50);
    EXPECT_EQ(program.outputStart, c.start) << c.position;
    EXPECT_EQ(program.outputSize, c.length) << c.position;
    ASSERT_EQ(program.sharedArea.Size(), c.kept) << c.position;
    if (c.kept > 0) {
      // The kept copy holds the field as the program wrote it, low byte first, and not the masked
      // size.
      EXPECT_EQ(program.sharedArea[VmGlobalBlockLength], uint8_t(c.size));
      EXPECT_EQ(program.sharedArea[VmFixedGlobalSize], 0x5A);
    }
  }
}

// Static data goes behind whatever global data the run brings. With 68 bytes, 64 fixed and 4
// persistent, the static byte lands at offset 68; at the usual offset 64 it would overwrite the
// persistent data.
TEST_F(FilterVmTest, PersistentDataAndStaticDataAreLaidOutBeforeTheRun) {
  VmAssembler assembler;
  assembler.Static({0x77}).Op(Op::Movzx, R(0), AtAddress(VmGlobalAddress + 68));
  Prepare(assembler.Code());
  SetUpRun(0);
  // Comes after SetUpRun, which sets the area back to its fixed size.
  program.sharedArea.Resize(68);
  memset(program.sharedArea.Data() + 64, 0x99, 4);
  program.initRegisters[2] = 0x1234;
  vm.Execute(program);
  EXPECT_EQ(vm.registers[0], 0x77u);
  EXPECT_EQ(vm.registers[2], 0x1234u);
  EXPECT_EQ(vm.memory[VmGlobalAddress + 64], 0x99);
}

TEST_F(FilterVmTest, PlaceInMemoryStaysInsideTheSpace) {
  std::vector<uint8_t> data(100, 0xEE);
  memset(vm.memory, 0, VmMemoryAllocation);
  // Only 16 of the 100 bytes fit before the end of the space; the rest are dropped, and the spare
  // byte behind it stays 0.
  vm.PlaceInMemory(0x3FFF0, data.data(), uint32_t(data.size()));
  EXPECT_EQ(vm.memory[0x3FFFF], 0xEE);
  EXPECT_EQ(vm.memory[VmMemorySize], 0);
  vm.PlaceInMemory(VmMemorySize, data.data(), 1);
  EXPECT_EQ(vm.memory[VmMemorySize], 0);
  vm.PlaceInMemory(0x10, data.data(), 4);
  // Source and destination are the same here, which happens when a block is already in place. The
  // data must survive it.
  vm.PlaceInMemory(0x10, vm.memory + 0x10, 4);
  EXPECT_EQ(vm.Read32(0x10), 0xEEEEEEEEu);
  // An earlier output overlapping its new place.
  for (uint32_t i = 0; i < 8; i++) vm.memory[0x20 + i] = uint8_t(i);
  // The ranges overlap by six bytes. A plain forward byte copy would read bytes it had already
  // overwritten and leave 1 at 0x29, where the last source byte, 7, belongs.
  vm.PlaceInMemory(0x22, vm.memory + 0x20, 8);
  EXPECT_EQ(vm.memory[0x29], 7);
  EXPECT_EQ(vm.memory[0x22], 0);
}

}  // namespace
