#include "vm_assembler.h"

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

std::vector<uint8_t> CodeWithCrc(uint32_t length, uint32_t crc) {
  if (length < 5) return {};
  std::vector<uint8_t> code(length);
  for (uint32_t i = 0; i < length; i++) code[i] = uint8_t(i * 37 + 11);
  // Unknowns: byte 0 and bytes 1..4, 40 bits. Conditions: the CRC (32 bits) and the xor of all bytes being 0
  // (8 bits), which is what a valid check byte means.
  const uint32_t unknownBytes[5] = {0, 1, 2, 3, 4};
  for (uint32_t b : unknownBytes) code[b] = 0;
  auto condition = [&]() -> uint64_t {
    uint8_t x = 0;
    for (uint8_t b : code) x ^= b;
    return uint64_t(ComplementedCrc(code) ^ crc) | (uint64_t(x) << 32);
  };
  const uint64_t base = condition();
  // Column k: how flipping unknown bit k changes the conditions.
  uint64_t rows[40];
  for (int k = 0; k < 40; k++) {
    code[unknownBytes[k / 8]] ^= uint8_t(1 << (k % 8));
    rows[k] = condition() ^ base;
    code[unknownBytes[k / 8]] ^= uint8_t(1 << (k % 8));
  }
  // Solve sum(x_k * rows[k]) = base over GF(2), tracking which unknowns make up each reduced row.
  uint64_t combo[40];
  for (int k = 0; k < 40; k++) combo[k] = uint64_t(1) << k;
  uint64_t target = base, chosen = 0;
  for (int bit = 0; bit < 40; bit++) {
    int pivot = -1;
    for (int k = bit; k < 40; k++) {
      if ((rows[k] >> bit) & 1) {
        pivot = k;
        break;
      }
    }
    if (pivot < 0) return {};
    std::swap(rows[bit], rows[pivot]);
    std::swap(combo[bit], combo[pivot]);
    for (int k = 0; k < 40; k++) {
      if (k != bit && ((rows[k] >> bit) & 1)) {
        rows[k] ^= rows[bit];
        combo[k] ^= combo[bit];
      }
    }
  }
  for (int bit = 0; bit < 40; bit++) {
    if ((target >> bit) & 1) chosen ^= combo[bit];
  }
  for (int k = 0; k < 40; k++) {
    if ((chosen >> k) & 1) code[unknownBytes[k / 8]] ^= uint8_t(1 << (k % 8));
  }
  return code;
}
