// Writes filter-machine byte code, so that tests can state programs as commands instead of bit strings.
#pragma once

#include <stdint.h>

#include <vector>

#include "bit_writer.h"
#include "unpack/filter_vm.h"

// One operand as written in byte code.
struct VmArg {
  enum Kind { None, Reg, Imm, Mem, MemAbs } kind = None;
  uint32_t reg = 0;
  uint32_t value = 0;  // immediate, or the memory offset
};

inline VmArg R(uint32_t n) { return {VmArg::Reg, n, 0}; }
inline VmArg Imm(uint32_t value) { return {VmArg::Imm, 0, value}; }
// Memory at a register plus offset (offset 0 uses the short form).
inline VmArg At(uint32_t reg, uint32_t offset = 0) { return {VmArg::Mem, reg, offset}; }
inline VmArg AtAddress(uint32_t address) { return {VmArg::MemAbs, 0, address}; }
// The absolute form of a jump or call target: command index + 256.
inline VmArg Target(uint32_t index) { return Imm(index + 256); }

class VmAssembler {
 public:
  // Static data goes before the first command.
  VmAssembler& Static(const std::vector<uint8_t>& bytes);
  VmAssembler& Op(VmOpcode op, VmArg first = {}, VmArg second = {});
  // The same in byte mode.
  VmAssembler& OpB(VmOpcode op, VmArg first = {}, VmArg second = {});

  // Raw bits, most significant first, for encodings the helpers above do not write.
  VmAssembler& Bits(uint32_t value, int count);

  // A complete program: the check byte, then the body (with the "no static data" bit if none was given).
  std::vector<uint8_t> Code();
  // The bits written so far (the "no static data" bit included once a command was written).
  size_t BitCount() const { return bits_.BitCount(); }

 private:
  void Operand(const VmArg& arg, bool narrow);
  void Command(VmOpcode op, bool narrow, const VmArg& first, const VmArg& second);
  void StartBody();

  BitWriter bits_;
  bool bodyStarted_ = false;
};

// Sets up a prepared program for a run over a block of length bytes already placed at 0, as a filter record
// and the flush set up a scheduled run: the initial registers and the fixed global area.
void SetUpRun(FilterProgram& program, const uint32_t (&registers)[7], uint32_t length);

// A code of the given length whose check byte is valid and whose CRC-32 (complemented) is crc: the filler is
// a fixed pattern and five bytes are solved for, since both conditions are linear in the bits.
std::vector<uint8_t> CodeWithCrc(uint32_t length, uint32_t crc);

// A complete program (check byte first, as Code gives it, its commands taking programBits bits) padded to length,
// its check byte and bits after its commands solved so that the CRC-32 (complemented) is crc. The padding lies
// after the program's final return, so a reader that interprets the code never runs it. Empty when too few bits
// are left.
std::vector<uint8_t> PadToLengthAndCrc(const std::vector<uint8_t>& program, size_t programBits, uint32_t length,
                                       uint32_t crc);
