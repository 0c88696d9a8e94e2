#include "pack/filter_x86.h"

#include <string.h>

namespace {

uint32_t Load32(const uint8_t* p) { return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void Store32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// The value the reader's filter turns into relative: below the image size it subtracts the offset; a
// negative value whose sum with the offset is not negative gets the image size added; others stay. For
// offsets below 2^31 that is a one-to-one map, so each relative value has exactly one of these forms.
uint32_t AbsoluteForm(uint32_t relative, uint32_t offset) {
  const uint32_t absolute = relative + offset;
  if (absolute < kX86ImageSize) return absolute;
  const uint32_t shifted = relative - kX86ImageSize;
  if (int32_t(shifted) < 0 && int32_t(shifted + offset) >= 0) return shifted;
  return relative;
}

}  // namespace

void MakeX86AddressesAbsolute(uint8_t* block, uint32_t size, uint32_t fileOffset, bool jumpsToo) {
  if (size < 4) return;
  const uint8_t mask = jumpsToo ? 0xFE : 0xFF;
  const uint32_t end = size - 4;
  for (uint32_t p = 0; p < end;) {
    if ((block[p++] & mask) != 0xE8) continue;
    Store32(block + p, AbsoluteForm(Load32(block + p), p + fileOffset));
    p += 4;
  }
}

X86Code DetectX86Code(const uint8_t* block, size_t size) {
  // A call's displacement reaches a few megabytes at most, so its top byte is 00 or FF. In code such calls
  // come every few dozen bytes; in other data a marker with such a byte four on is rare.
  // Eight bytes are checked at once for a marker (E8 or E9): most words hold none, and the rest are looked at
  // marker by marker. A word's byte is a marker where (byte & FE) ^ E8 is zero, found without carries between
  // bytes.
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  size_t calls = 0, jumps = 0;
  const size_t markers = size >= 5 ? size - 4 : 0;
  size_t p = 0;
  auto count = [&](size_t at) {
    const uint8_t top = block[at + 4];
    if (top != 0 && top != 0xFF) return;
    calls += block[at] == 0xE8;
    jumps += block[at] == 0xE9;
  };
  for (; p + 8 <= markers; p += 8) {
    uint64_t word;
    memcpy(&word, block + p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    const uint64_t t = (word & 0xFEFEFEFEFEFEFEFEull) ^ 0xE8E8E8E8E8E8E8E8ull;
    uint64_t zero = ~(((t & kLow7) + kLow7) | t | kLow7);  // 80 in each byte of t that is 00
    while (zero != 0) {
      // The word holds the bytes in memory order from its lowest: the byte's index is its bit's position / 8.
      count(p + static_cast<size_t>(__builtin_ctzll(zero) >> 3));
      zero &= zero - 1;
    }
  }
  for (; p < markers; p++) {
    if ((block[p] & 0xFE) == 0xE8) count(p);
  }
  const size_t needed = size / 1024;
  if (calls + jumps <= needed || calls + jumps == 0) return X86Code::None;
  // Jump markers pay only where they outnumber calls: in most code, converting them spoils more repeats of
  // short jumps than it makes for far ones.
  return jumps > calls ? X86Code::CallsAndJumps : X86Code::Calls;
}

bool AbsoluteCallsRepeat(const uint8_t* block, size_t size, uint32_t fileOffset) {
  // Values seen so far in this block, one table per form; a slot holds a value plus one (0: empty).
  constexpr int kTableBits = 12;
  uint32_t absoluteSeen[1 << kTableBits] = {};
  uint32_t relativeSeen[1 << kTableBits] = {};
  auto seenBefore = [](uint32_t* table, uint32_t value) {
    uint32_t& slot = table[(value * 2654435761u) >> (32 - kTableBits)];
    const bool seen = slot == value + 1;
    slot = value + 1;
    return seen;
  };
  size_t calls = 0;
  long gain = 0;
  for (size_t p = 0; p + 5 <= size;) {
    if (block[p++] != 0xE8) continue;
    const uint32_t relative = Load32(block + p);
    const uint8_t top = uint8_t(relative >> 24);
    if (top != 0 && top != 0xFF) continue;
    calls++;
    gain += seenBefore(absoluteSeen, AbsoluteForm(relative, uint32_t(p) + fileOffset));
    gain -= seenBefore(relativeSeen, relative);
    p += 4;
  }
  return calls > size / 1024 && gain * 8 > long(calls);
}

bool StartsLikeX86Executable(const uint8_t* data, size_t size) {
  if (size >= 2 && data[0] == 'M' && data[1] == 'Z') return true;
  if (size >= 20 && memcmp(data, "\x7F" "ELF", 4) == 0) {
    const uint32_t machine = data[18] | uint32_t(data[19]) << 8;
    return machine == 3 || machine == 62;  // i386, x86-64
  }
  return false;
}
