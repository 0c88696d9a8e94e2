#include "pack/filter_delta.h"

#include <math.h>

#include <algorithm>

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

double Order0Bits(const uint32_t* counts, size_t total) {
  double bits = 0;
  for (int b = 0; b < 256; b++) {
    if (counts[b] != 0) bits -= counts[b] * log2(double(counts[b]) / double(total));
  }
  return bits;
}

}  // namespace

uint32_t ChooseDeltaChannels(const uint8_t* data, size_t size, size_t sampleLimit) {
  const size_t n = std::min(size, sampleLimit);
  if (n < 1024) return 0;
  uint32_t counts[256] = {};
  for (size_t i = 0; i < n; i++) counts[data[i]]++;
  const double plainBits = Order0Bits(counts, n);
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
  // Differences also spoil the repeats the match finder lives on, so they must win by a margin.
  return bestBits < plainBits * 0.75 ? best : 0;
}
