#include "vm_assembler.h"

#include <string.h>

#include <utility>

#include "crypt/crc32.h"

namespace {

bool HasByteModeBit(VmOpcode op) {
  switch (op) {
    case VmOpcode::Mov: case VmOpcode::Cmp: case VmOpcode::Add: case VmOpcode::Sub: case VmOpcode::Inc:
    case VmOpcode::Dec: case VmOpcode::Xor: case VmOpcode::And: case VmOpcode::Or: case VmOpcode::Test:
    case VmOpcode::Not: case VmOpcode::Shl: case VmOpcode::Shr: case VmOpcode::Sar: case VmOpcode::Neg:
    case VmOpcode::Xchg: case VmOpcode::Mul: case VmOpcode::Div: case VmOpcode::Adc: case VmOpcode::Sbb:
      return true;
    default:
      return false;
  }
}

uint32_t ComplementedCrc(const std::vector<uint8_t>& code) {
  return ~Crc32Update(0xFFFFFFFF, code.data(), uint32_t(code.size()));
}

}  // namespace

VmAssembler& VmAssembler::Bits(uint32_t value, int count) {
  bits_.Put(value, count);
  return *this;
}

void VmAssembler::StartBody() {
  if (bodyStarted_) return;
  bodyStarted_ = true;
  bits_.Put(0, 1);
}

VmAssembler& VmAssembler::Static(const std::vector<uint8_t>& bytes) {
  bodyStarted_ = true;
  bits_.Put(1, 1);
  bits_.PutNumber(uint32_t(bytes.size()) - 1);
  bits_.PutBytes(bytes);
  return *this;
}

void VmAssembler::Operand(const VmArg& arg, bool narrow) {
  switch (arg.kind) {
    case VmArg::None:
      break;
    case VmArg::Reg:
      bits_.Put(8 | arg.reg, 4);
      break;
    case VmArg::Imm:
      bits_.Put(0, 2);
      if (narrow)
        bits_.Put(arg.value, 8);
      else
        bits_.PutNumber(arg.value);
      break;
    case VmArg::Mem:
      if (arg.value == 0) {
        bits_.Put(0b010, 3);
        bits_.Put(arg.reg, 3);
      } else {
        bits_.Put(0b0110, 4);
        bits_.Put(arg.reg, 3);
        bits_.PutNumber(arg.value);
      }
      break;
    case VmArg::MemAbs:
      bits_.Put(0b0111, 4);
      bits_.PutNumber(arg.value);
      break;
  }
}

void VmAssembler::Command(VmOpcode op, bool narrow, const VmArg& first, const VmArg& second) {
  StartBody();
  const uint32_t code = static_cast<uint32_t>(op);
  if (code < 8)
    bits_.Put(code, 4);
  else
    bits_.Put(code + 24, 6);
  if (HasByteModeBit(op)) bits_.Put(narrow ? 1 : 0, 1);
  Operand(first, narrow);
  Operand(second, narrow);
}

VmAssembler& VmAssembler::Op(VmOpcode op, VmArg first, VmArg second) {
  Command(op, false, first, second);
  return *this;
}

VmAssembler& VmAssembler::OpB(VmOpcode op, VmArg first, VmArg second) {
  Command(op, true, first, second);
  return *this;
}

std::vector<uint8_t> VmAssembler::Code() {
  StartBody();
  std::vector<uint8_t> code(1, 0);
  for (uint8_t b : bits_.Bytes()) {
    code.push_back(b);
    code[0] ^= b;
  }
  return code;
}

namespace {

// Solves the given bits of code (byte index, bit number) so that its check byte is valid (the xor of all bytes
// is 0) and its CRC-32 (complemented) is crc: both conditions are linear in the bits, 40 of them in all. Bits
// beyond those needed stay 0. False when the bits cannot reach every condition.
bool SolveCheckAndCrc(std::vector<uint8_t>& code, const std::vector<std::pair<uint32_t, int>>& unknowns,
                      uint32_t crc) {
  const size_t n = unknowns.size();
  if (n > 64) return false;
  for (const auto& [byte, bit] : unknowns) code[byte] &= uint8_t(~(1 << bit));
  auto condition = [&]() -> uint64_t {
    uint8_t x = 0;
    for (uint8_t b : code) x ^= b;
    return uint64_t(ComplementedCrc(code) ^ crc) | (uint64_t(x) << 32);
  };
  const uint64_t base = condition();
  // Column k: how flipping unknown bit k changes the conditions; combo[k]: the unknowns it is made of.
  std::vector<uint64_t> rows(n), combo(n);
  for (size_t k = 0; k < n; k++) {
    code[unknowns[k].first] ^= uint8_t(1 << unknowns[k].second);
    rows[k] = condition() ^ base;
    code[unknowns[k].first] ^= uint8_t(1 << unknowns[k].second);
    combo[k] = uint64_t(1) << k;
  }
  // Gauss-Jordan elimination over GF(2): one pivot column per condition bit.
  uint64_t chosen = 0;
  size_t rank = 0;
  for (int bit = 0; bit < 40; bit++) {
    size_t pivot = rank;
    while (pivot < n && !((rows[pivot] >> bit) & 1)) pivot++;
    if (pivot == n) return false;
    std::swap(rows[rank], rows[pivot]);
    std::swap(combo[rank], combo[pivot]);
    for (size_t k = 0; k < n; k++) {
      if (k != rank && ((rows[k] >> bit) & 1)) {
        rows[k] ^= rows[rank];
        combo[k] ^= combo[rank];
      }
    }
    rank++;
  }
  // Row b is now condition bit b alone.
  for (int bit = 0; bit < 40; bit++) {
    if ((base >> bit) & 1) chosen ^= combo[bit];
  }
  for (size_t k = 0; k < n; k++) {
    if ((chosen >> k) & 1) code[unknowns[k].first] ^= uint8_t(1 << unknowns[k].second);
  }
  return condition() == 0;
}

std::vector<std::pair<uint32_t, int>> BitsOf(std::initializer_list<uint32_t> bytes) {
  std::vector<std::pair<uint32_t, int>> bits;
  for (uint32_t byte : bytes) {
    for (int bit = 0; bit < 8; bit++) bits.push_back({byte, bit});
  }
  return bits;
}

}  // namespace

std::vector<uint8_t> CodeWithCrc(uint32_t length, uint32_t crc) {
  if (length < 5) return {};
  std::vector<uint8_t> code(length);
  for (uint32_t i = 0; i < length; i++) code[i] = uint8_t(i * 37 + 11);
  // Unknowns: byte 0 and bytes 1..4, 40 bits. Conditions: the CRC (32 bits) and the xor of all bytes being 0
  // (8 bits), which is what a valid check byte means.
  if (!SolveCheckAndCrc(code, BitsOf({0, 1, 2, 3, 4}), crc)) return {};
  return code;
}

std::vector<uint8_t> PadToLengthAndCrc(const std::vector<uint8_t>& program, size_t programBits, uint32_t length,
                                       uint32_t crc) {
  if (program.size() > length) return {};
  std::vector<uint8_t> code(program);
  code.resize(length, 0);
  // Free: the check byte and every bit after the program's last one (its first byte is the check byte).
  std::vector<std::pair<uint32_t, int>> unknowns = BitsOf({0});
  for (size_t bit = 8 + programBits; bit < size_t(length) * 8 && unknowns.size() < 64; bit++) {
    unknowns.push_back({uint32_t(bit / 8), 7 - int(bit % 8)});
  }
  if (!SolveCheckAndCrc(code, unknowns, crc)) return {};
  return code;
}

void SetUpRun(FilterProgram& program, const uint32_t (&registers)[7], uint32_t length) {
  memcpy(program.initRegisters, registers, sizeof registers);
  program.sharedArea.Resize(VmFixedGlobalSize);
  memset(program.sharedArea.Data(), 0, VmFixedGlobalSize);
  memcpy(program.sharedArea.Data() + VmGlobalBlockLength, &length, 4);
}
