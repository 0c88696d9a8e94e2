#include "pack/filter_x86.h"

#include <string.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filter_inputs.h"
#include "unpack/filter_vm.h"
#include "unpack/standard_filters.h"

namespace {

using Bytes = std::vector<uint8_t>;

// What the reader's native filter makes of a block at fileOffset.
Bytes ReaderOutput(const Bytes& block, uint32_t fileOffset, StandardFilter type) {
  FilterVm vm;
  vm.EnsureMemory();
  vm.PlaceInMemory(0, block.data(), uint32_t(block.size()));
  vm.registers[4] = uint32_t(block.size());
  vm.registers[6] = fileOffset;
  RunStandard(vm, type);
  return Bytes(vm.memory, vm.memory + block.size());
}

Bytes WithValueAt(Bytes block, size_t at, uint8_t marker, uint32_t value) {
  block[at] = marker;
  memcpy(&block[at + 1], &value, 4);
  return block;
}

TEST(FilterX86Test, TheReaderRestoresEveryBlock) {
  struct Case {
    std::string name;
    Bytes block;
    uint32_t fileOffset;
  };
  std::vector<Case> cases = {
      {"code", X86LikeCode(50000, 1), 0},
      {"code further in the entry", X86LikeCode(50000, 2), 0x345678},
      {"code past the image size", X86LikeCode(5000, 3), 0x01000000},
      {"code where the entry nears 2^31", X86LikeCode(0x10000, 4), 0x7FFEFFFF - 0x10000},
      {"markers only", Bytes(100, 0xE8), 3},
      {"markers on the last five bytes", WithValueAt(Bytes(20, 1), 15, 0xE8, 7), 0},
      {"marker four bytes before the end", WithValueAt(Bytes(20, 1), 15, 0xE8, 7), 0},
      {"empty", {}, 0},
      {"three bytes", {0xE8, 1, 2}, 0},
      {"four bytes", {0xE8, 1, 2, 3}, 0},
      {"five bytes", {0xE8, 1, 2, 3, 4}, 0},
      {"six bytes", {0x90, 0xE8, 1, 2, 3, 4}, 9},
  };
  cases[6].block.resize(19);  // the marker's value now ends the block: the reader leaves it
  // Values at the limits of each form, at offsets around them.
  for (uint32_t value : {0u, 1u, 0x00FFFFFFu, 0x01000000u, 0x7FFFFFFFu, 0x80000000u, 0xFEFFFFFFu, 0xFF000000u,
                         0xFFFFFFFFu, 0xFFFFFF00u}) {
    for (uint32_t offset : {0u, 1u, 0x100u, 0x00FFFFFFu, 0x01000000u, 0x7FFF0000u}) {
      cases.push_back({"value " + std::to_string(value) + " at offset " + std::to_string(offset),
                       WithValueAt(Bytes(16, 0), 2, 0xE8, value), offset});
    }
  }
  for (const Case& c : cases) {
    for (bool jumpsToo : {false, true}) {
      Bytes packed = c.block;
      MakeX86AddressesAbsolute(packed.data(), uint32_t(packed.size()), c.fileOffset, jumpsToo);
      EXPECT_EQ(ReaderOutput(packed, c.fileOffset, jumpsToo ? X86CallJump : X86Call), c.block)
          << c.name << (jumpsToo ? " (E8/E9)" : "");
      // Past the first 16 MiB the windowed programs take the position modulo 16 MiB: a block anywhere in an
      // entry of up to 4 GiB.
      for (uint32_t image : {0x1000000u, 0x37000000u, 0xFF000000u}) {
        packed = c.block;
        const uint32_t offset = image + (c.fileOffset & 0xFFFFFF);
        MakeX86AddressesAbsolute(packed.data(), uint32_t(packed.size()), offset & 0xFFFFFF, jumpsToo);
        EXPECT_EQ(ReaderOutput(packed, offset, jumpsToo ? X86CallJumpWindowed : X86CallWindowed), c.block)
            << c.name << (jumpsToo ? " (E8/E9)" : "") << " windowed at " << offset;
      }
    }
  }
}

TEST(FilterX86Test, CallsToOneFunctionBecomeTheSameBytes) {
  // Two calls of the same target from different places.
  Bytes block(64, 0x90);
  const uint32_t target = 1000;
  for (size_t at : {4u, 40u}) {
    const uint32_t relative = target - uint32_t(at + 1);
    block = WithValueAt(block, at, 0xE8, relative);
  }
  MakeX86AddressesAbsolute(block.data(), uint32_t(block.size()), 0, false);
  EXPECT_EQ(memcmp(&block[5], &block[41], 4), 0);
}

TEST(FilterX86Test, DetectsMachineCode) {
  std::mt19937 random(5);
  Bytes noise(0x10000);
  for (uint8_t& b : noise) b = uint8_t(random());
  Bytes jumpy = X86LikeCode(0x10000, 6);
  for (uint8_t& b : jumpy) b = b == 0xE8 ? 0xE9 : b;
  const std::string text(0x10000, 'a');
  const Bytes sparse = [] {
    // One call per 2000 bytes: data with the odd marker in it.
    Bytes b(0x10000, 0x11);
    for (size_t at = 0; at + 5 < b.size(); at += 2000) b = WithValueAt(b, at, 0xE8, 0x1000);
    return b;
  }();
  struct Case {
    const char* name;
    Bytes block;
    X86Code expected;
  };
  const Case cases[] = {
      {"code", X86LikeCode(0x10000, 7), X86Code::Calls},
      {"code with mostly jumps", jumpy, X86Code::CallsAndJumps},
      {"random bytes", noise, X86Code::None},
      {"text", Bytes(text.begin(), text.end()), X86Code::None},
      {"zeros", Bytes(0x10000, 0), X86Code::None},
      {"sparse calls", sparse, X86Code::None},
      {"too short", {0xE8, 0, 0, 0}, X86Code::None},
  };
  for (const Case& c : cases) EXPECT_EQ(DetectX86Code(c.block.data(), c.block.size()), c.expected) << c.name;
}

// The detector looks at eight bytes at once; this twin looks at each byte. Blocks hold a handful of markers
// around the count that decides (one per KiB), placed anywhere, the first and last bytes included, with tops that
// do and do not count, so that one marker missed or counted twice changes the answer.
X86Code DetectedByteByByte(const Bytes& block) {
  size_t calls = 0, jumps = 0;
  for (size_t p = 0; p + 5 <= block.size(); p++) {
    if ((block[p] & 0xFE) != 0xE8 || (block[p + 4] != 0 && block[p + 4] != 0xFF)) continue;
    (block[p] == 0xE8 ? calls : jumps)++;
  }
  if (calls + jumps <= block.size() / 1024 || calls + jumps == 0) return X86Code::None;
  return jumps > calls ? X86Code::CallsAndJumps : X86Code::Calls;
}

TEST(FilterX86Test, DetectionCountsEveryMarker) {
  std::mt19937 random(11);
  const size_t sizes[] = {0, 4, 5, 8, 12, 13, 1023, 2048, 2049 + 7, 4096 + 3, 0x10000};
  for (const size_t size : sizes) {
    for (int round = 0; round < 200; round++) {
      Bytes block(size);
      for (uint8_t& b : block) b = uint8_t(0x10 + random() % 0xC0);  // neither a marker nor a counting top
      const size_t threshold = size / 1024;
      const size_t markers = threshold + random() % 4;
      for (size_t k = 0; k < markers && size > 0; k++) {
        const size_t at = random() % 4 == 0 ? (random() % 2 ? 0 : size - 1 - random() % std::min<size_t>(size, 12))
                                            : random() % size;
        block[at] = random() % 2 ? 0xE8 : 0xE9;
        if (at + 4 < size) block[at + 4] = random() % 3 == 0 ? 0x42 : (random() % 2 ? 0x00 : 0xFF);
      }
      ASSERT_EQ(DetectX86Code(block.data(), block.size()), DetectedByteByByte(block))
          << "size " << size << ", round " << round;
    }
  }
}

TEST(FilterX86Test, AbsoluteCallsRepeatInCodeOnly) {
  const Bytes code = X86LikeCode(0x10000, 8);
  // The same number of calls, each to a target of its own.
  Bytes scattered(0x10000, 0x11);
  for (size_t at = 0; at + 5 <= scattered.size(); at += 30) {
    scattered = WithValueAt(scattered, at, 0xE8, uint32_t(0x20000 + at * 7));
  }
  // Calls whose relative values repeat (one distance from each caller): absolute forms would all differ.
  Bytes sameRelative(0x10000, 0x11);
  for (size_t at = 0; at + 5 <= sameRelative.size(); at += 30) sameRelative = WithValueAt(sameRelative, at, 0xE8, 0x400);
  struct Case {
    const char* name;
    Bytes block;
    uint32_t fileOffset;
    bool expected;
  };
  const Case cases[] = {
      {"code", code, 0, true},
      {"code further in the entry", code, 0x200000, true},
      {"every call to a target of its own", scattered, 0, false},
      {"calls at one relative distance", sameRelative, 0, false},
      {"no calls", Bytes(0x10000, 0x11), 0, false},
      {"empty", {}, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AbsoluteCallsRepeat(c.block.data(), c.block.size(), c.fileOffset), c.expected) << c.name;
  }
}

TEST(FilterX86Test, RecognisesX86Executables) {
  auto elf = [](uint8_t machine) {
    Bytes header(64, 0);
    memcpy(header.data(), "\x7F" "ELF", 4);
    header[18] = machine;
    return header;
  };
  const Bytes x86_64 = elf(62);
  struct Case {
    const char* name;
    Bytes data;
    bool expected;
  };
  const Case cases[] = {
      {"PE", {'M', 'Z', 0x90, 0}, true},
      {"ELF i386", elf(3), true},
      {"ELF x86-64", elf(62), true},
      {"ELF AArch64", elf(183), false},
      {"ELF header cut short", Bytes(x86_64.begin(), x86_64.begin() + 10), false},
      {"text", {'M', 'a', 'k', 'e'}, false},
      {"empty", {}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(StartsLikeX86Executable(c.data.data(), c.data.size()), c.expected) << c.name;
}

}  // namespace
