/*
 * Each generator seeds its own random engine from the caller's seed, so a test can repeat its
 * input.
 */
#include "filter_inputs.h"

#include <math.h>
#include <string.h>

#include <random>

std::vector<uint8_t> X86LikeCode(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint32_t> functions(40);
  for (uint32_t& f : functions) f = uint32_t(random() % (size + 1));
  std::vector<uint8_t> out(64, 0);
  memcpy(out.data(), "\x7F" "ELF\x02\x01\x01", 7);
  out[18] = 62;  // x86-64
  out.reserve(size + 64);
  while (out.size() < size) {
    const size_t filler = 8 + random() % 40;
    for (size_t i = 0; i < filler; i++) {
      uint8_t b = uint8_t(random() % 64);  // a small instruction alphabet, as code has
      out.push_back(b);
    }
    out.push_back(random() % 8 == 0 ? 0xE9 : 0xE8);
    const uint32_t target = functions[random() % functions.size()];
    // The operand counts from the end of its own four bytes: at offset 100 with target 40 it is 40
    // - 104 = -64, stored as 0xFFFFFFC0.
    const uint32_t relative = target - uint32_t(out.size() + 4);
    uint8_t bytes[4];
    memcpy(bytes, &relative, 4);
    out.insert(out.end(), bytes, bytes + 4);
  }
  // The last round may overshoot, and a size below 64 cuts the header.
  out.resize(size);
  return out;
}

std::vector<uint8_t> InterleavedWaves(size_t size, uint32_t channels, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> out(size);
  for (size_t i = 0; i < size; i++) {
    const uint32_t c = uint32_t(i % channels);
    const double t = double(i / channels);
    // The sum stays within 28 to 236, so the cast never wraps.
    out[i] = uint8_t(128 + 100 * sin(t * (0.002 + 0.001 * c) + c) + int(random() % 9));
  }
  return out;
}
