/*
 * Checks the delta encoder against the reader's native filter, then checks the choice of channel
 * count. Encoded blocks go through a FilterVm and must come back byte for byte. The chooser gets
 * interleaved waves, noise and text, where 0 means that no channel count was chosen.
 */
#include "pack/filter_delta.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filter_inputs.h"
#include "unpack/filter_vm.h"
#include "unpack/standard_filters.h"

namespace {

using Bytes = std::vector<uint8_t>;

// What the reader's native filter makes of a packed block.
Bytes ReaderOutput(const Bytes& packed, uint32_t channels) {
  FilterVm vm;
  vm.EnsureMemory();
  vm.PlaceInMemory(0, packed.data(), uint32_t(packed.size()));
  // The native filter takes its arguments from registers: the channel count in 0 and the block
  // length in 4.
  vm.registers[0] = channels;
  vm.registers[4] = uint32_t(packed.size());
  RunStandard(vm, DeltaBytes);
  // The filter doesn't restore in place; it leaves the output's start in global memory, so that
  // must be read after the run.
  const uint32_t at = vm.Read32(VmGlobalAddress + VmGlobalOutputPos);
  return Bytes(vm.memory + at, vm.memory + at + packed.size());
}

TEST(FilterDeltaTest, TheReaderRestoresEveryBlock) {
  std::mt19937 random(3);
  for (uint32_t channels : {1u, 2u, 3u, 4u, 7u, 16u}) {
    // Every size is a whole number of rows; for 3 channels the largest, 122864, drops by 2 to
    // 122862.
    for (uint32_t size : {channels, channels * 5, 1000u * channels, 0x1DFF0u - 0x1DFF0u % channels}) {
      Bytes block(size);
      for (uint8_t& b : block) b = uint8_t(random());
      Bytes packed(size);
      EncodeDelta(block.data(), size, channels, packed.data());
      EXPECT_EQ(ReaderOutput(packed, channels), block) << channels << " channels, " << size << " bytes";
    }
  }
}

TEST(FilterDeltaTest, ChoosesTheChannelCountOfInterleavedData) {
  std::mt19937 random(4);
  Bytes noise(0x10000);
  for (uint8_t& b : noise) b = uint8_t(random());
  const std::string text = [] {
    std::string t;
    while (t.size() < 0x10000) t += "Channels of samples are stored one after another. ";
    return t;
  }();
  struct Case {
    const char* name;
    Bytes data;
    uint32_t expected;
  };
  // The short case has two channels like the second one, so its 0 comes from length alone.
  const Case cases[] = {
      {"one channel", InterleavedWaves(0x10000, 1, 1), 1},
      {"two channels", InterleavedWaves(0x10000, 2, 2), 2},
      {"three channels", InterleavedWaves(0x10000, 3, 3), 3},
      {"four channels", InterleavedWaves(0x10000, 4, 4), 4},
      {"random bytes", noise, 0},
      {"text", Bytes(text.begin(), text.end()), 0},
      {"too short to judge", InterleavedWaves(500, 2, 5), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseDeltaChannels(c.data.data(), c.data.size(), 0x4000), c.expected) << c.name;
}

}  // namespace
