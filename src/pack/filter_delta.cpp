#include "pack/filter_delta.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

void EncodeDelta(const uint8_t* block, uint32_t size, uint32_t channels, uint8_t* out) {
  // The reader keeps X = X - stored and writes X, so stored = previous - current.
  for (uint32_t c = 0; c < channels; c++) {
    uint8_t previous = 0;
    for (uint32_t i = c; i < size; i += channels) {
      *out++ = uint8_t(previous - block[i]);
      previous = block[i];
    }
  }
}

namespace {

constexpr uint32_t kChannelCounts[] = {1, 2, 3, 4, 6, 8, 12, 16};
// Bits per byte below which data is not taken for samples.
constexpr double kLeastPlainBits = 6.5;

double Order0Bits(const uint32_t* counts, size_t total) {
  double bits = 0;
  for (int b = 0; b < 256; b++) {
    if (counts[b] != 0) bits -= counts[b] * log2(double(counts[b]) / double(total));
  }
  return bits;
}

// The share of positions whose next four bytes occurred before in data (a hash table of the latest position
// per 4-byte value): data where the match finder finds much is better left as it is.
double RepeatedShare(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  std::vector<uint32_t> latest(size_t(1) << 12, UINT32_MAX);
  size_t repeated = 0;
  for (size_t i = 0; i + 4 <= size; i++) {
    const uint32_t value = data[i] | uint32_t(data[i + 1]) << 8 | uint32_t(data[i + 2]) << 16 | uint32_t(data[i + 3]) << 24;
    uint32_t& slot = latest[(value * 2654435761u) >> 20];
    if (slot != UINT32_MAX && memcmp(data + slot, data + i, 4) == 0) repeated++;
    slot = uint32_t(i);
  }
  return double(repeated) / double(size - 3);
}

}  // namespace

uint32_t ChooseDeltaChannels(const uint8_t* data, size_t size, size_t sampleLimit) {
  const size_t n = std::min(size, sampleLimit);
  if (n < 1024) return 0;
  uint32_t counts[256] = {};
  for (size_t i = 0; i < n; i++) counts[data[i]]++;
  const double plainBits = Order0Bits(counts, n);
  // Only sample-like data qualifies (below); text and code are told apart before any differences are counted.
  if (plainBits < kLeastPlainBits * double(n)) return 0;
  double bestBits = plainBits;
  uint32_t best = 0;
  for (uint32_t channels : kChannelCounts) {
    std::fill(counts, counts + 256, 0u);
    for (size_t i = channels; i < n; i++) counts[uint8_t(data[i] - data[i - channels])]++;
    const double bits = Order0Bits(counts, n - channels);
    if (bits < bestBits) {
      bestBits = bits;
      best = channels;
    }
  }
  // Differences also spoil the repeats the match finder lives on, here and between copies of the block
  // elsewhere. So they must win by a margin on data that looks like samples: nearly random bytes (tables of
  // numbers in executables have fewer distinct values and often a copy elsewhere) with few repeats.
  if (best == 0 || bestBits >= plainBits * 0.75) return 0;
  return RepeatedShare(data, n) < 0.1 ? best : 0;
}
