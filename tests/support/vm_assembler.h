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

 private:
  void Operand(const VmArg& arg, bool narrow);
  void Command(VmOpcode op, bool narrow, const VmArg& first, const VmArg& second);
  void StartBody();

  BitWriter bits_;
  bool bodyStarted_ = false;
};

// A code of the given length whose check byte is valid and whose CRC-32 (complemented) is crc: the filler is
// a fixed pattern and five bytes are solved for, since both conditions are linear in the bits.
std::vector<uint8_t> CodeWithCrc(uint32_t length, uint32_t crc);
