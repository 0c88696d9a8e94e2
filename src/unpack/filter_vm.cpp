/*
 * Decodes the byte code of stream filters into command lists and runs them on a small emulated
 * machine with eight registers, flags and one flat memory block. Prepare builds a list that ends
 * in RET; PlaceInMemory copies input bytes in; Execute then loads the registers and the global
 * area, interprets the list and reads back where the output lies. Successive runs reuse the same
 * memory without clearing it, so an output lasts only until something overwrites it. Masked
 * addresses, checked jump targets and a step budget bound what a damaged program can do.
 */
#include "unpack/filter_vm.h"

#include <stdlib.h>
#include <string.h>

#include <bit>

#include "crypt/crc32.h"
#include "platform/error_reporter.h"
#include "unpack/filter_step_budget.h"
#include "unpack/standard_filters.h"

// Registers are addressed through byte pointers exactly like memory, so that a byte-mode store changes only
// the register's low byte; that byte comes first only on little-endian hosts.
static_assert(std::endian::native == std::endian::little, "the filter machine needs a little-endian host");

namespace {

// The MSB-first reader over one program's byte code. Bits past the end of the code read as zeros, so a
// command cut short by the end decodes the same way whatever the buffer held before.
class CodeReader {
 public:
  CodeReader(const uint8_t* code, uint32_t size) : code_(code), size_(size) {}

  // Returns the next 16 bits without consuming them. They can straddle three bytes: at bitPos 3
  // the 24 loaded bits are shifted right by 5, which drops the 5 surplus low bits, and the mask
  // drops the 3 already read.
  uint32_t Peek16() const {
    const uint32_t v = (uint32_t(At(bytePos)) << 16) | (uint32_t(At(bytePos + 1)) << 8) | At(bytePos + 2);
    return (v >> (8 - bitPos)) & 0xFFFF;
  }
  // The bit offset is added first, so bitPos stays within 0 to 7: at bitPos 6, skipping 7 gives
  // 13, which is one byte further and bit 5.
  void Skip(uint32_t bits) {
    bits += bitPos;
    bytePos += bits >> 3;
    bitPos = bits & 7;
  }
  // Takes n bits from the top of the 16-bit view, so n must not exceed 16.
  uint32_t ReadBits(uint32_t n) {
    const uint32_t v = Peek16() >> (16 - n);
    Skip(n);
    return v;
  }

  uint32_t bytePos = 0;
  uint32_t bitPos = 0;

 private:
  uint8_t At(uint32_t pos) const { return pos < size_ ? code_[pos] : 0; }

  const uint8_t* code_;
  uint32_t size_;
};

// Per opcode: how many operands, whether a byte-mode bit follows the opcode, and whether a lone immediate
// operand is a command index.
enum : uint8_t { OneOperand = 1, TwoOperands = 2, HasByteMode = 4, IsJump = 8 };
// Indexed by the opcode's number, so the rows must keep the order of VmOpcode. The traits decide
// how many bits Prepare consumes for a command; one wrong row would misalign the decoding of all
// that follows it.
constexpr uint8_t kOpcodeTraits[VmOpcodeCount] = {
    TwoOperands | HasByteMode,  // MOV
    TwoOperands | HasByteMode,  // CMP
    TwoOperands | HasByteMode,  // ADD
    TwoOperands | HasByteMode,  // SUB
    OneOperand | IsJump,        // JZ
    OneOperand | IsJump,        // JNZ
    OneOperand | HasByteMode,   // INC
    OneOperand | HasByteMode,   // DEC
    OneOperand | IsJump,        // JMP
    TwoOperands | HasByteMode,  // XOR
    TwoOperands | HasByteMode,  // AND
    TwoOperands | HasByteMode,  // OR
    TwoOperands | HasByteMode,  // TEST
    OneOperand | IsJump,        // JS
    OneOperand | IsJump,        // JNS
    OneOperand | IsJump,        // JB
    OneOperand | IsJump,        // JBE
    OneOperand | IsJump,        // JA
    OneOperand | IsJump,        // JAE
    OneOperand,                 // PUSH
    OneOperand,                 // POP
    OneOperand | IsJump,        // CALL
    0,                          // RET
    OneOperand | HasByteMode,   // NOT
    TwoOperands | HasByteMode,  // SHL
    TwoOperands | HasByteMode,  // SHR
    TwoOperands | HasByteMode,  // SAR
    OneOperand | HasByteMode,   // NEG
    0,                          // PUSHA
    0,                          // POPA
    0,                          // PUSHF
    0,                          // POPF
    TwoOperands,                // MOVZX
    TwoOperands,                // MOVSX
    TwoOperands | HasByteMode,  // XCHG
    TwoOperands | HasByteMode,  // MUL
    TwoOperands | HasByteMode,  // DIV
    TwoOperands | HasByteMode,  // ADC
    TwoOperands | HasByteMode,  // SBB
    0,                          // PRINT
    OneOperand,                 // STANDARD
};

// The leading bits choose the form: 1 is a register, 00 an immediate, 010 memory at a register,
// 0110 memory at a register plus offset, 0111 memory at an absolute offset. Each Skip must cover
// exactly the prefix and any register number, because ReadNumber continues from there.
void DecodeOperand(CodeReader& reader, bool narrow, VmOperand& op) {
  const uint32_t data = reader.Peek16();
  if (data & 0x8000) {
    op.kind = VmOperandKind::Register;
    op.value = (data >> 12) & 7;
    reader.Skip(4);
  } else if ((data & 0xC000) == 0) {
    op.kind = VmOperandKind::Immediate;
    if (narrow) {
      // Two prefix bits and eight value bits: a byte-mode immediate is stored plainly, not in the
      // variable form that ReadNumber handles.
      op.value = (data >> 6) & 0xFF;
      reader.Skip(10);
    } else {
      reader.Skip(2);
      op.value = ReadNumber(reader);
    }
  } else {
    op.kind = VmOperandKind::Memory;
    if ((data & 0x2000) == 0) {
      op.base = (data >> 10) & 7;
      op.offset = 0;
      reader.Skip(6);
    } else if ((data & 0x1000) == 0) {
      op.base = (data >> 9) & 7;
      reader.Skip(7);
      op.offset = ReadNumber(reader);
    } else {
      op.base = VmNoBase;
      reader.Skip(4);
      op.offset = ReadNumber(reader);
    }
  }
}

// Short jump forms are relative to the jumping command; 256 and above is an absolute index.
uint32_t JumpTarget(uint32_t n, uint32_t index) {
  // For a command at index 10, n = 5 gives 15, n = 12 gives 6 and n = 20 gives 22; at index 200, n
  // = 140 gives 76. A backward distance beyond the first command wraps to a huge unsigned number,
  // which the interpreter takes as leaving the list.
  if (n >= 256) return n - 256;
  if (n >= 136) return index + n - 264;
  if (n >= 16) return index + n - 8;
  if (n >= 8) return index + n - 16;
  return index + n;
}

// Masked addresses need not be aligned, so 32-bit values are copied with memcpy rather than read
// through a cast pointer.
inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
inline void Store32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }
// A byte is zero-extended, so arithmetic on byte operands is carried out in 32 bits and cases that
// need a byte result must mask it themselves.
inline uint32_t Load(const uint8_t* p, bool narrow) { return narrow ? *p : Load32(p); }
inline void Store(uint8_t* p, bool narrow, uint32_t v) {
  if (narrow)
    *p = uint8_t(v);
  else
    Store32(p, v);
}
// Flags of a result that leaves the carry clear.
inline uint32_t ZeroSign(uint32_t r) { return r == 0 ? VmFlagZero : (r & VmFlagSign); }

}  // namespace

FilterVm::~FilterVm() { free(memory); }

// Memory is allocated on first use. A 32-bit access at the highest masked address reaches three
// bytes beyond it, so VmMemoryAllocation must include that slack.
void FilterVm::EnsureMemory() {
  if (memory != nullptr) return;
  memory = static_cast<uint8_t*>(calloc(VmMemoryAllocation, 1));
  if (memory == nullptr) errorReporter.ReportNoMemory();
}

void FilterVm::PlaceInMemory(uint32_t position, const void* data, uint32_t size) {
  EnsureMemory();
  // An empty piece may come without a buffer (an empty vector's data), which memmove must not be given.
  if (size == 0 || position >= VmMemorySize || data == memory + position) return;
  // The position was checked above, so this subtraction cannot wrap; data that would run past the
  // end is cut off.
  if (size > VmMemorySize - position) size = VmMemorySize - position;
  // A chained filter's input may be the previous output, which can overlap the destination.
  memmove(memory + position, data, size);
}

void FilterVm::Prepare(const uint8_t* code, uint32_t length, FilterProgram& program) {
  program.commands.Clear();
  program.constantBytes.Clear();
  if (length > VmCodeLimit) length = VmCodeLimit;

  uint8_t check = 0;
  // The first byte must equal the XOR of all the others. On a mismatch, or with empty code,
  // nothing is decoded and the list holds only the closing RET.
  for (uint32_t i = 1; i < length; i++) check ^= code[i];
  if (length != 0 && check == code[0]) {
    CodeReader reader(code, length);
    reader.Skip(8);
    // A program is recognised by its length and CRC-32 over the whole code, check byte included.
    // It then becomes a single Standard command instead of being decoded.
    const StandardFilter standard = FindStandardFilter(length, ~Crc32Update(0xFFFFFFFF, code, length));
    if (standard != NoStandardFilter) {
      VmCommand command;
      command.opcode = VmOpcode::Standard;
      command.first.kind = VmOperandKind::Immediate;
      command.first.value = standard;
      program.commands.Push(command);
    } else {
      if (reader.ReadBits(1) != 0) {
        // N + 1 bytes, computed wide so that N = 0xFFFFFFFF does not wrap to nothing.
        const uint64_t dataSize = uint64_t(ReadNumber(reader)) + 1;
        // The declared size may far exceed the code. The loop also stops at the end of the code,
        // so it cannot store more bytes than the code supplies.
        for (uint64_t i = 0; i < dataSize && reader.bytePos < length; i++) {
          const uint8_t byte = uint8_t(reader.ReadBits(8));
          program.constantBytes.Push(byte);
        }
      }
      while (reader.bytePos < length) {
        VmCommand command;
        const uint32_t data = reader.Peek16();
        // A leading 0 starts a 4-bit opcode, 0 to 7; a leading 1 starts a 6-bit one, 32 to 63,
        // less 24, so 8 to 39. The bits 100001 are 33 and give 9, XOR. STANDARD is 40 and so
        // cannot come from the byte code.
        if (data & 0x8000) {
          command.opcode = static_cast<VmOpcode>((data >> 10) - 24);
          reader.Skip(6);
        } else {
          command.opcode = static_cast<VmOpcode>(data >> 12);
          reader.Skip(4);
        }
        const uint8_t traits = kOpcodeTraits[static_cast<int>(command.opcode)];
        if (traits & HasByteMode) command.narrow = reader.ReadBits(1) != 0;
        if (traits & (OneOperand | TwoOperands)) {
          DecodeOperand(reader, command.narrow, command.first);
          if (traits & TwoOperands) {
            DecodeOperand(reader, command.narrow, command.second);
          } else if ((traits & IsJump) && command.first.kind == VmOperandKind::Immediate) {
            // The command is not pushed yet, so the list's size is its own index. Targets held in
            // registers or memory are not converted: at run time they are absolute indices.
            command.first.value = JumpTarget(command.first.value, uint32_t(program.commands.Size()));
          }
        }
        program.commands.Push(command);
      }
    }
  }
  program.commands.Push(VmCommand{});  // RET
  // Includes the closing RET, where Execute looks for it.
  program.commandCount = uint32_t(program.commands.Size());
}

// Runs one program over whatever PlaceInMemory left in memory. The persistent area goes in first
// and the constants follow it in the room that remains, so constants are truncated before
// persistent data is.
void FilterVm::Execute(FilterProgram& program) {
  EnsureMemory();
  for (int i = 0; i < 7; i++) registers[i] = program.initRegisters[i];

  uint32_t globalSize = uint32_t(program.sharedArea.Size());
  if (globalSize > VmGlobalAreaLimit) globalSize = VmGlobalAreaLimit;
  if (globalSize != 0) memcpy(memory + VmGlobalAddress, program.sharedArea.Data(), globalSize);
  uint32_t staticSize = uint32_t(program.constantBytes.Size());
  if (staticSize > VmGlobalAreaLimit - globalSize) staticSize = VmGlobalAreaLimit - globalSize;
  if (staticSize != 0) memcpy(memory + VmGlobalAddress + globalSize, program.constantBytes.Data(), staticSize);

  // An empty stack: the first push lands just below the end of memory, and a RET at this level
  // ends the program.
  registers[7] = VmMemorySize;
  flags = 0;

  // A run can borrow the list of its definition; commandCount must describe whichever list is
  // used.
  VmCommand* commands = program.sharedCommands != nullptr ? program.sharedCommands : program.commands.Data();
  const uint32_t count = program.commandCount;
  // The interpreter relies on the final RET to stop; a list without one is not run at all.
  if (commands != nullptr && count != 0 && commands[count - 1].opcode == VmOpcode::Ret) {
    // A definition that ran out of steps is disabled for good: its later runs share this list.
    const int32_t granted = filterStepBudget.StepsForRun();
    int32_t steps = granted;
    if (!Interpret(commands, count, steps)) commands[0] = VmCommand{};
    // Straight-line code can take steps below zero, so more than the grant may be spent and the
    // balance can go negative.
    filterStepBudget.Spend(granted - steps);
  }

  uint32_t position = Read32(VmGlobalAddress + VmGlobalOutputPos) & VmMemoryMask;
  uint32_t size = Read32(VmGlobalAddress + VmGlobalBlockLength) & VmMemoryMask;
  // Both values are masked, so the sum cannot overflow. A block that reaches the end of memory is
  // replaced by an empty one.
  if (position + size >= VmMemorySize) position = size = 0;
  program.outputStart = position;
  program.outputSize = size;

  uint32_t keep = Read32(VmGlobalAddress + VmGlobalKeepSize);
  if (keep > VmPersistentLimit) keep = VmPersistentLimit;
  program.sharedArea.Clear();
  // The program asks to keep data by leaving a nonzero size in the global area. The fixed part is
  // then saved along with it, so that the next Execute can put both back at the same address; with
  // zero, nothing is carried over.
  if (keep != 0) program.sharedArea.Append(memory + VmGlobalAddress, VmFixedGlobalSize + keep);
}

// Returns true when the program ends by itself and false when a taken jump finds the steps used
// up. On return, steps holds what is left.
bool FilterVm::Interpret(VmCommand* commands, uint32_t commandCount, int32_t& steps) {
  uint32_t* const r = registers;
  uint8_t* const mem = memory;
  VmCommand* command = commands;

  // An operand designates a register, its own value field or a masked memory address; all are taken before
  // the command changes anything.
  auto locate = [r, mem](VmOperand& op) -> uint8_t* {
    switch (op.kind) {
      case VmOperandKind::Register:
        return reinterpret_cast<uint8_t*>(&r[op.value & 7]);
      case VmOperandKind::Memory:
        return mem + (((op.base < VmNoBase ? r[op.base] : 0) + op.offset) & VmMemoryMask);
      default:
        // An immediate is addressed in place, so a command that stores to one changes the list
        // itself, for later passes too.
        return reinterpret_cast<uint8_t*>(&op.value);
    }
  };

  for (;;) {
    const bool narrow = command->narrow;
    uint8_t* const a = locate(command->first);
    uint8_t* const b = locate(command->second);
    uint32_t target;
    switch (command->opcode) {
      case VmOpcode::Mov:
        Store(a, narrow, Load(b, narrow));
        break;
      case VmOpcode::Cmp: {
        const uint32_t x = Load(a, narrow);
        const uint32_t res = x - Load(b, narrow);
        // An unsigned borrow shows as a result larger than x: 3 - 5 gives 0xFFFFFFFE, which sets
        // carry and sign. Equal operands set only zero.
        flags = res == 0 ? VmFlagZero : (res > x ? VmFlagCarry : 0) | (res & VmFlagSign);
        break;
      }
      case VmOpcode::Add: {
        const uint32_t x = Load(a, narrow);
        uint32_t res = x + Load(b, narrow);
        if (narrow) {
          // The mask must come before the carry test: 0xF0 + 0x20 becomes 0x10, which is below
          // 0xF0 and so shows the carry.
          res &= 0xFF;
          flags = (res < x ? VmFlagCarry : 0) | (res == 0 ? VmFlagZero : (res & 0x80) ? VmFlagSign : 0);
        } else {
          flags = (res < x ? VmFlagCarry : 0) | ZeroSign(res);
        }
        Store(a, narrow, res);
        break;
      }
      case VmOpcode::Sub: {
        const uint32_t x = Load(a, narrow);
        const uint32_t res = x - Load(b, narrow);
        flags = res == 0 ? VmFlagZero : (res > x ? VmFlagCarry : 0) | (res & VmFlagSign);
        Store(a, narrow, res);
        break;
      }
      case VmOpcode::Jz:
        if (flags & VmFlagZero) {
          target = Load32(a);
          goto jump;
        }
        break;
      case VmOpcode::Jnz:
        if (!(flags & VmFlagZero)) {
          target = Load32(a);
          goto jump;
        }
        break;
      // INC and DEC clear the carry, so a carry needed by ADC or SBB does not survive them.
      case VmOpcode::Inc: {
        uint32_t res = Load(a, narrow) + 1;
        if (narrow) res &= 0xFF;
        Store(a, narrow, res);
        flags = ZeroSign(res);
        break;
      }
      case VmOpcode::Dec: {
        const uint32_t res = Load(a, narrow) - 1;
        Store(a, narrow, res);
        flags = ZeroSign(res);
        break;
      }
      case VmOpcode::Jmp:
        target = Load32(a);
        goto jump;
      case VmOpcode::Xor: {
        const uint32_t res = Load(a, narrow) ^ Load(b, narrow);
        flags = ZeroSign(res);
        Store(a, narrow, res);
        break;
      }
      case VmOpcode::And: {
        const uint32_t res = Load(a, narrow) & Load(b, narrow);
        flags = ZeroSign(res);
        Store(a, narrow, res);
        break;
      }
      case VmOpcode::Or: {
        const uint32_t res = Load(a, narrow) | Load(b, narrow);
        flags = ZeroSign(res);
        Store(a, narrow, res);
        break;
      }
      case VmOpcode::Test:
        flags = ZeroSign(Load(a, narrow) & Load(b, narrow));
        break;
      case VmOpcode::Js:
        if (flags & VmFlagSign) {
          target = Load32(a);
          goto jump;
        }
        break;
      case VmOpcode::Jns:
        if (!(flags & VmFlagSign)) {
          target = Load32(a);
          goto jump;
        }
        break;
      case VmOpcode::Jb:
        // After CMP, carry means the first operand was lower as an unsigned number; JBE, JA and
        // JAE build on the same flag.
        if (flags & VmFlagCarry) {
          target = Load32(a);
          goto jump;
        }
        break;
      case VmOpcode::Jbe:
        if (flags & (VmFlagCarry | VmFlagZero)) {
          target = Load32(a);
          goto jump;
        }
        break;
      case VmOpcode::Ja:
        if (!(flags & (VmFlagCarry | VmFlagZero))) {
          target = Load32(a);
          goto jump;
        }
        break;
      case VmOpcode::Jae:
        if (!(flags & VmFlagCarry)) {
          target = Load32(a);
          goto jump;
        }
        break;
      // PUSH and CALL read their operand after moving the stack pointer, so PUSH R7 stores the lowered value.
      case VmOpcode::Push:
        r[7] -= 4;
        Store32(mem + (r[7] & VmMemoryMask), Load32(a));
        break;
      case VmOpcode::Pop:
        Store32(a, Load32(mem + (r[7] & VmMemoryMask)));
        r[7] += 4;
        break;
      case VmOpcode::Call:
        r[7] -= 4;
        // The return address is the index of the next command, not a byte address. A program can
        // overwrite it, so RET goes through the same range check as any jump.
        Store32(mem + (r[7] & VmMemoryMask), uint32_t(command - commands) + 1);
        target = Load32(a);
        goto jump;
      case VmOpcode::Ret:
        if (r[7] >= VmMemorySize) return true;
        target = Load32(mem + (r[7] & VmMemoryMask));
        r[7] += 4;
        goto jump;
      case VmOpcode::Not:
        Store(a, narrow, ~Load(a, narrow));
        break;
      case VmOpcode::Shl: {
        const uint32_t x = Load(a, narrow);
        const uint32_t n = Load(b, narrow);
        const uint32_t res = x << (n & 31);
        // Carry is the last bit shifted out, found by shifting one place less. Counts are masked
        // to 0 to 31 because wider shifts are undefined in C++.
        flags = ZeroSign(res) | (((x << ((n - 1) & 31)) & 0x80000000) ? VmFlagCarry : 0);
        Store(a, narrow, res);
        break;
      }
      case VmOpcode::Shr: {
        const uint32_t x = Load(a, narrow);
        const uint32_t n = Load(b, narrow);
        const uint32_t res = x >> (n & 31);
        // This relies on VmFlagCarry being bit 0, as ADC and SBB do when they add or subtract it:
        // 5 >> 1 gives 2 with carry set.
        flags = ZeroSign(res) | ((x >> ((n - 1) & 31)) & VmFlagCarry);
        Store(a, narrow, res);
        break;
      }
      case VmOpcode::Sar: {
        const uint32_t x = Load(a, narrow);
        const uint32_t n = Load(b, narrow);
        // The signed shift copies the top bit downwards: 0xFFFFFFF8 by 2 gives 0xFFFFFFFE.
        const uint32_t res = uint32_t(int32_t(x) >> (n & 31));
        flags = ZeroSign(res) | ((x >> ((n - 1) & 31)) & VmFlagCarry);
        Store(a, narrow, res);
        break;
      }
      case VmOpcode::Neg: {
        const uint32_t res = 0 - Load(a, narrow);
        flags = res == 0 ? VmFlagZero : VmFlagCarry | (res & VmFlagSign);
        Store(a, narrow, res);
        break;
      }
      case VmOpcode::Pusha: {
        uint32_t sp = r[7] - 4;
        // R7 is lowered only after the loop, so the value saved for it is the one from before
        // PUSHA.
        for (int i = 0; i < 8; i++, sp -= 4) Store32(mem + (sp & VmMemoryMask), r[i]);
        r[7] -= 32;
        break;
      }
      case VmOpcode::Popa: {
        uint32_t sp = r[7];
        // Registers return in reverse order, R7 first. The local sp keeps the walk intact, and R7
        // needs no final adjustment because its saved value replaces it.
        for (int i = 0; i < 8; i++, sp += 4) r[7 - i] = Load32(mem + (sp & VmMemoryMask));
        break;
      }
      case VmOpcode::Pushf:
        r[7] -= 4;
        Store32(mem + (r[7] & VmMemoryMask), flags);
        break;
      case VmOpcode::Popf:
        flags = Load32(mem + (r[7] & VmMemoryMask));
        r[7] += 4;
        break;
      case VmOpcode::Movzx:
        // Only the source's low byte is read, but all 32 bits of the destination are written.
        Store32(a, *b);
        break;
      case VmOpcode::Movsx:
        Store32(a, uint32_t(int32_t(int8_t(*b))));
        break;
      case VmOpcode::Xchg: {
        const uint32_t x = Load(a, narrow);
        Store(a, narrow, Load(b, narrow));
        Store(b, narrow, x);
        break;
      }
      case VmOpcode::Mul:
        Store(a, narrow, Load(a, narrow) * Load(b, narrow));
        break;
      case VmOpcode::Div: {
        const uint32_t divisor = Load(b, narrow);
        // Division by zero leaves the destination unchanged and the program continues.
        if (divisor != 0) Store(a, narrow, Load(a, narrow) / divisor);
        break;
      }
      case VmOpcode::Adc: {
        const uint32_t x = Load(a, narrow);
        const uint32_t carry = flags & VmFlagCarry;
        uint32_t res = x + Load(b, narrow) + carry;
        if (narrow) res &= 0xFF;
        // With a carry coming in, an equal result also means a wrap: 5 + 0xFFFFFFFF + 1 gives 5
        // again. SBB has the mirrored case.
        flags = ((res < x || (res == x && carry)) ? VmFlagCarry : 0) | ZeroSign(res);
        Store(a, narrow, res);
        break;
      }
      case VmOpcode::Sbb: {
        const uint32_t x = Load(a, narrow);
        const uint32_t carry = flags & VmFlagCarry;
        uint32_t res = x - Load(b, narrow) - carry;
        if (narrow) res &= 0xFF;
        flags = ((res > x || (res == x && carry)) ? VmFlagCarry : 0) | ZeroSign(res);
        Store(a, narrow, res);
        break;
      }
      case VmOpcode::Print:
        break;
      case VmOpcode::Standard:
        RunStandard(*this, command->first.value);
        break;
    }
    // This cannot run past the list: the final RET either returns or jumps.
    ++command;
    --steps;
    continue;

  jump:
    // Leaving the list is the normal end; a taken jump is where a runaway program is stopped.
    if (target >= commandCount) return true;
    // Only taken jumps test the count, since code without them moves forward to the final RET.
    // Even a run granted no steps can therefore finish if it takes no jump within the list.
    if (--steps <= 0) return false;
    command = commands + target;
  }
}
