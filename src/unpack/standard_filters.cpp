#include "unpack/standard_filters.h"

#include <string.h>

#include "unpack/filter_vm.h"

namespace {

struct StandardProgram {
  uint32_t length;
  uint32_t crc;
  StandardFilter type;
};

// Tried in this order; the first row matching both length and CRC wins.
constexpr StandardProgram kStandardPrograms[] = {
    {53, 0xAD576887, X86Call},   {57, 0x3CD7E57E, X86CallJump}, {120, 0x3769893F, Ia64Branch},
    {29, 0x0E06077D, DeltaBytes}, {149, 0x1C2C5DC8, RgbImage},  {216, 0xBC85E701, AudioPredict},
    {40, 0x46B9C560, UpcaseText}, {52, 0x1DB4EE6B, X86CallWindowed}, {55, 0x6EA3FCCF, X86CallJumpWindowed},
};

// Routines that write their result after the input only handle blocks whose copy still ends below the
// global area.
constexpr uint32_t kDoubledBlockLimit = VmBlockLimit / 2;

inline uint32_t Load32(const uint8_t* p) {
  return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void Store32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// Relative call (and jump) targets were made absolute by the packer, relative to a 16 MB image; this turns
// them back. Positions are taken modulo 2^32, as the packer computed them; the windowed programs take the
// block's position modulo 16 MiB.
void X86Addresses(FilterVm& vm, bool jumpsToo, uint32_t offsetMask = 0xFFFFFFFF) {
  const uint32_t length = vm.registers[4];
  if (length < 4 || length >= VmBlockLimit) return;
  const uint32_t fileOffset = vm.registers[6] & offsetMask;
  uint8_t* const data = vm.memory;
  constexpr int32_t kImageSize = 0x1000000;
  const uint32_t end = length - 4;
  uint32_t p = 0;
  while (p < end) {
    if (jumpsToo) {
      // Eight bytes at a time: a byte b is a marker when (b & 0xFE) ^ 0xE8 is zero.
      constexpr uint64_t kOnes = 0x0101010101010101;
      while (end - p >= 8) {
        uint64_t word;
        memcpy(&word, data + p, 8);
        const uint64_t t = (word & (kOnes * 0xFE)) ^ (kOnes * 0xE8);
        if (((t - kOnes) & ~t & (kOnes * 0x80)) != 0) break;
        p += 8;
      }
      while (p < end && (data[p] & 0xFE) != 0xE8) p++;
    } else {
      const void* found = memchr(data + p, 0xE8, end - p);
      p = found != nullptr ? uint32_t(static_cast<const uint8_t*>(found) - data) : end;
    }
    if (p >= end) break;
    p++;  // past the marker byte
    const uint32_t offset = p + fileOffset;
    const int32_t address = int32_t(Load32(data + p));
    if (address < 0) {
      if (int32_t(uint32_t(address) + offset) >= 0) Store32(data + p, uint32_t(address + kImageSize));
    } else if (address < kImageSize) {
      Store32(data + p, uint32_t(address) - offset);
    }
    p += 4;
  }
}

inline uint32_t GetBits(const uint8_t* data, uint32_t bitPos, uint32_t bitCount) {
  return (Load32(data + bitPos / 8) >> (bitPos & 7)) & (0xFFFFFFFFu >> (32 - bitCount));
}
inline void SetBits(uint8_t* data, uint32_t value, uint32_t bitPos, uint32_t bitCount) {
  uint8_t* const p = data + bitPos / 8;
  const uint32_t mask = (0xFFFFFFFFu >> (32 - bitCount)) << (bitPos & 7);
  Store32(p, (Load32(p) & ~mask) | ((value << (bitPos & 7)) & mask));
}

void Ia64Branches(FilterVm& vm) {
  const uint32_t length = vm.registers[4];
  if (length < 21 || length >= VmBlockLimit) return;
  // Branch targets count 16-byte bundles.
  uint32_t bundle = vm.registers[6] >> 4;
  // Which of the three instruction slots of a bundle may hold a branch, by template.
  static constexpr uint8_t kSlotMasks[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};
  uint8_t* data = vm.memory;
  for (uint32_t p = 0; p < length - 21; p += 16, data += 16, bundle++) {
    const uint32_t templ = data[0] & 0x1F;
    if (templ < 16) continue;
    const uint32_t slots = kSlotMasks[templ - 16];
    for (uint32_t i = 0; i < 3; i++) {
      if (!(slots & (1u << i))) continue;
      const uint32_t start = 41 * i + 5;
      if (GetBits(data, start + 37, 4) == 5) {
        const uint32_t target = GetBits(data, start + 13, 20);
        SetBits(data, (target - bundle) & 0xFFFFF, start + 13, 20);
      }
    }
  }
}

// The routines that write their output right after their input: sets the output position there and tells
// whether the block and its output fit in the machine (nothing is written when they do not).
bool OutputFollowsInput(FilterVm& vm, uint32_t length) {
  vm.Write32(VmGlobalAddress + VmGlobalOutputPos, length);
  return length < kDoubledBlockLimit;
}

// Channels beyond the block length have no byte to write.
uint32_t ChannelCount(const FilterVm& vm, uint32_t length) {
  return vm.registers[0] < length ? vm.registers[0] : length;
}

void Delta(FilterVm& vm) {
  const uint32_t length = vm.registers[4];
  if (!OutputFollowsInput(vm, length)) return;
  const uint32_t channels = ChannelCount(vm, length);
  const uint8_t* source = vm.memory;
  uint8_t* const dest = vm.memory;
  const uint32_t border = 2 * length;
  for (uint32_t c = 0; c < channels; c++) {
    uint8_t previous = 0;
    for (uint32_t d = length + c; d < border; d += channels) dest[d] = previous = uint8_t(previous - *source++);
  }
}

inline int32_t Abs(int32_t v) { return v < 0 ? -v : v; }

void Rgb(FilterVm& vm) {
  const uint32_t length = vm.registers[4];
  const int32_t redPos = int32_t(vm.registers[1]);
  if (!OutputFollowsInput(vm, length) || redPos < 0) return;
  // The row width in bytes minus the pixel that is the left neighbour.
  const uint32_t width = vm.registers[0] - 3;
  const uint8_t* source = vm.memory;
  uint8_t* const mem = vm.memory;
  for (uint32_t c = 0; c < 3; c++) {
    uint32_t previous = 0;
    for (uint32_t i = c; i < length; i += 3) {
      uint32_t predicted = previous;
      const int32_t upperPos = int32_t(i - width);
      if (upperPos >= 3) {
        // Masked: an absurd width must not reach outside the machine; a sensible one stays below i.
        const uint32_t upper = mem[(length + uint32_t(upperPos)) & VmMemoryMask];
        const uint32_t upperLeft = mem[(length + uint32_t(upperPos) - 3) & VmMemoryMask];
        predicted = previous + upper - upperLeft;
        const int32_t pa = Abs(int32_t(predicted - previous));
        const int32_t pb = Abs(int32_t(predicted - upper));
        const int32_t pc = Abs(int32_t(predicted - upperLeft));
        // Selects rather than branches: on real images the winner changes from byte to byte.
        const uint32_t notLeft = pb <= pc ? upper : upperLeft;
        predicted = ((pa <= pb) & (pa <= pc)) ? previous : notLeft;
      }
      previous = (predicted - *source++) & 0xFF;
      mem[length + i] = uint8_t(previous);
    }
  }
  uint8_t* const dest = mem + length;
  for (int64_t i = redPos; i < int64_t(length) - 2; i += 3) {
    const uint8_t green = dest[i + 1];
    dest[i] = uint8_t(dest[i] + green);
    dest[i + 2] = uint8_t(dest[i + 2] + green);
  }
}

void Audio(FilterVm& vm) {
  const uint32_t length = vm.registers[4];
  if (!OutputFollowsInput(vm, length)) return;
  const uint32_t channels = ChannelCount(vm, length);
  const uint8_t* source = vm.memory;
  uint8_t* const dest = vm.memory + length;
  for (uint32_t c = 0; c < channels; c++) {
    uint32_t prevByte = 0;
    int32_t prevDelta = 0;
    int32_t d1 = 0, d2 = 0, d3 = 0;
    int32_t k1 = 0, k2 = 0, k3 = 0;
    uint32_t dif[7] = {};
    uint32_t byteCount = 0;
    for (uint32_t i = c; i < length; i += channels, byteCount++) {
      d3 = d2;
      d2 = prevDelta - d1;
      d1 = prevDelta;
      uint32_t predicted = 8 * prevByte + uint32_t(k1 * d1) + uint32_t(k2 * d2) + uint32_t(k3 * d3);
      predicted = (predicted >> 3) & 0xFF;
      const uint32_t cur = *source++;
      predicted -= cur;
      dest[i] = uint8_t(predicted);
      prevDelta = int8_t(uint8_t(predicted - prevByte));
      prevByte = predicted;

      const int32_t e = int32_t(int8_t(uint8_t(cur))) * 8;
      dif[0] += Abs(e);
      dif[1] += Abs(e - d1);
      dif[2] += Abs(e + d1);
      dif[3] += Abs(e - d2);
      dif[4] += Abs(e + d2);
      dif[5] += Abs(e - d3);
      dif[6] += Abs(e + d3);

      // The weights follow whichever predictor would have erred least over the last 32 bytes.
      if ((byteCount & 0x1F) == 0) {
        uint32_t minDif = dif[0], best = 0;
        dif[0] = 0;
        for (uint32_t j = 1; j < 7; j++) {
          if (dif[j] < minDif) {
            minDif = dif[j];
            best = j;
          }
          dif[j] = 0;
        }
        switch (best) {
          case 1: if (k1 >= -16) k1--; break;
          case 2: if (k1 < 16) k1++; break;
          case 3: if (k2 >= -16) k2--; break;
          case 4: if (k2 < 16) k2++; break;
          case 5: if (k3 >= -16) k3--; break;
          case 6: if (k3 < 16) k3++; break;
          default: break;
        }
      }
    }
  }
}

// Upper-case letters were stored as an escape byte 2 and the lower-case letter.
void Upcase(FilterVm& vm) {
  const uint32_t length = vm.registers[4];
  if (length >= kDoubledBlockLimit) return;
  uint8_t* const mem = vm.memory;
  uint32_t src = 0, dst = length;
  while (src < length) {
    uint8_t byte = mem[src++];
    // An escape as the last byte pairs with the byte just after the block (still inside the machine).
    if (byte == 2 && (byte = mem[src++]) != 2) byte = uint8_t(byte - 32);
    mem[dst++] = byte;
  }
  vm.Write32(VmGlobalAddress + VmGlobalBlockLength, dst - length);
  vm.Write32(VmGlobalAddress + VmGlobalOutputPos, length);
}

}  // namespace

StandardFilter FindStandardFilter(uint32_t length, uint32_t crc) {
  for (const StandardProgram& program : kStandardPrograms) {
    if (program.length == length && program.crc == crc) return program.type;
  }
  return NoStandardFilter;
}

void RunStandard(FilterVm& machine, uint32_t type) {
  switch (type) {
    case X86Call: X86Addresses(machine, false); break;
    case X86CallJump: X86Addresses(machine, true); break;
    case X86CallWindowed: X86Addresses(machine, false, 0xFFFFFF); break;
    case X86CallJumpWindowed: X86Addresses(machine, true, 0xFFFFFF); break;
    case Ia64Branch: Ia64Branches(machine); break;
    case RgbImage: Rgb(machine); break;
    case AudioPredict: Audio(machine); break;
    case DeltaBytes: Delta(machine); break;
    case UpcaseText: Upcase(machine); break;
    default: break;
  }
}
