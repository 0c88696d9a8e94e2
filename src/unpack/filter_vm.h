// The filter machine: a 32-bit register machine whose byte-code programs transform blocks of decoded data
// before they are written. Programs recognised as one of the standard filters run natively instead.
#pragma once

#include <stdint.h>

#include "platform/grow_array.h"

// Address space: the input block at 0, the global area at VmGlobalAddress, the stack below VmMemorySize.
constexpr uint32_t VmMemorySize = 0x40000;
constexpr uint32_t VmMemoryMask = VmMemorySize - 1;
// Four spare bytes let a 32-bit access at the last masked address stay inside the allocation.
constexpr uint32_t VmMemoryAllocation = VmMemorySize + 4;
constexpr uint32_t VmGlobalAddress = 0x3C000;
// The fixed part of the global area; persistent data and then the program's static data follow it.
constexpr uint32_t VmFixedGlobalSize = 0x40;
// The whole global area (fixed part plus persistent data) copied in before a run.
constexpr uint32_t VmGlobalAreaLimit = 0x2000;
// Persistent data a definition may keep beyond the fixed part.
constexpr uint32_t VmPersistentLimit = VmGlobalAreaLimit - VmFixedGlobalSize;
// Filter blocks larger than this would overlap the global area.
constexpr uint32_t VmBlockLimit = VmGlobalAddress;
constexpr uint32_t VmCodeLimit = 0x8000;
constexpr int32_t VmStepLimit = 25000000;

// Offsets of the fixed global fields from VmGlobalAddress; every field is 32-bit little-endian.
constexpr uint32_t VmGlobalRegisters = 0x00;     // R0..R6 at the start of the run
constexpr uint32_t VmGlobalBlockLength = 0x1C;   // in: block length; out: output size
constexpr uint32_t VmGlobalOutputPos = 0x20;     // in: 0; out: output position
constexpr uint32_t VmGlobalFilePosLow = 0x24;    // the block's position in the output file, low half
constexpr uint32_t VmGlobalFilePosHigh = 0x28;   // and high half
constexpr uint32_t VmGlobalUseCount = 0x2C;      // how often the definition has run before
constexpr uint32_t VmGlobalKeepSize = 0x30;      // out: persistent bytes to keep beyond the fixed part

enum class VmOpcode : uint8_t {
  Mov, Cmp, Add, Sub, Jz, Jnz, Inc, Dec, Jmp, Xor,
  And, Or, Test, Js, Jns, Jb, Jbe, Ja, Jae, Push,
  Pop, Call, Ret, Not, Shl, Shr, Sar, Neg, Pusha, Popa,
  Pushf, Popf, Movzx, Movsx, Xchg, Mul, Div, Adc, Sbb, Print,
  // Never in byte code: stands for a recognised standard program; the first operand's value is its type.
  Standard,
};
constexpr int VmOpcodeCount = 41;

enum class VmOperandKind : uint8_t { Register, Immediate, Memory, None };

// Memory operands without a base register address `offset` alone.
constexpr uint8_t VmNoBase = 8;

struct VmOperand {
  VmOperandKind kind = VmOperandKind::None;
  uint8_t base = VmNoBase;  // memory operands: base register 0..7 or VmNoBase
  uint32_t value = 0;       // register number or immediate value; immediates and None are stored into here
  uint32_t offset = 0;      // memory operands: added to the base register
};

struct VmCommand {
  VmOpcode opcode = VmOpcode::Ret;
  bool narrow = false;  // byte mode: operands are read and written as 8 bits
  VmOperand first;
  VmOperand second;
};

// A prepared program (for a definition) or one run of it (for a scheduled run).
struct FilterProgram {
  GrowArray<VmCommand> commands;         // always ends with RET once prepared
  VmCommand* sharedCommands = nullptr;   // a run's view of its definition's commands, used instead of commands
  uint32_t commandCount = 0;
  GrowArray<uint8_t> sharedArea;         // copied to VmGlobalAddress: fixed fields, then persistent data
  GrowArray<uint8_t> constantBytes;      // static data, copied right after sharedArea
  uint32_t initRegisters[7] = {};
  uint32_t outputStart = 0;
  uint32_t outputSize = 0;
};

// The variable-length number of filter records and byte code. Works on any MSB-first reader with
// Peek16 (the next 16 bits) and Skip (n bits).
template <typename Reader>
inline uint32_t ReadNumber(Reader& reader) {
  uint32_t data = reader.Peek16();
  switch (data & 0xC000) {
    case 0:
      reader.Skip(6);
      return (data >> 10) & 0xF;
    case 0x4000:
      if ((data & 0x3C00) == 0) {
        reader.Skip(14);
        return 0xFFFFFF00 | ((data >> 2) & 0xFF);
      }
      reader.Skip(10);
      return (data >> 6) & 0xFF;
    case 0x8000:
      reader.Skip(2);
      data = reader.Peek16();
      reader.Skip(16);
      return data & 0xFFFF;
    default:
      reader.Skip(2);
      data = (reader.Peek16() & 0xFFFF) << 16;
      reader.Skip(16);
      data |= reader.Peek16() & 0xFFFF;
      reader.Skip(16);
      return data;
  }
}

class FilterVm {
 public:
  FilterVm() = default;
  FilterVm(const FilterVm&) = delete;
  FilterVm& operator=(const FilterVm&) = delete;
  ~FilterVm();

  // Allocates the address space on first use (zeroed); it then lives as long as the machine.
  void EnsureMemory();
  bool HasMemory() const { return memory != nullptr; }

  // Parses byte code into program (replacing what it held). A code whose check byte fails becomes a lone RET.
  void Prepare(const uint8_t* code, uint32_t length, FilterProgram& program);
  // Runs program over the block already placed at 0 and sets its outputStart and outputSize.
  // The memory must exist.
  void Execute(FilterProgram& program);
  // Copies at most VmMemorySize - position bytes to position; nothing when position is outside the space.
  void PlaceInMemory(uint32_t position, const void* data, uint32_t size);

  uint32_t Read32(uint32_t address) const {
    const uint8_t* p = memory + (address & VmMemoryMask);
    return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  void Write32(uint32_t address, uint32_t value) {
    uint8_t* p = memory + (address & VmMemoryMask);
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 16);
    p[3] = uint8_t(value >> 24);
  }

  uint32_t registers[8] = {};  // R7 is the stack pointer
  uint32_t flags = 0;
  uint8_t* memory = nullptr;   // VmMemoryAllocation bytes

 private:
  // False when the steps ran out; steps is what the run may take and is left holding what it did not take.
  bool Interpret(VmCommand* commands, uint32_t commandCount, int32_t& steps);
};

// Flags of the machine.
constexpr uint32_t VmFlagCarry = 0x00000001;
constexpr uint32_t VmFlagZero = 0x00000002;
constexpr uint32_t VmFlagSign = 0x80000000;
