// Inputs for PPM tests with the statistics the model is built for: words from a vocabulary, records of small
// numbers and random bytes, long runs of one byte, or a mixture.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "unpack/bit_reader.h"
#include "unpack/packed_data_pipe.h"

inline uint32_t NextRandom(uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return seed >> 8;
}

enum class Kind { Text, Binary, Runs, Mixed };

inline std::vector<uint8_t> MakeInput(Kind kind, size_t length, uint32_t seed) {
  std::vector<std::string> words;
  for (int i = 0; i < 3000; i++) {
    std::string w;
    const int n = 2 + static_cast<int>(NextRandom(seed) % 9);
    for (int k = 0; k < n; k++) w += static_cast<char>('a' + NextRandom(seed) % 26);
    words.push_back(w);
  }
  std::vector<uint8_t> out;
  while (out.size() < length) {
    Kind now = kind;
    if (kind == Kind::Mixed) now = static_cast<Kind>(NextRandom(seed) % 3);
    switch (now) {
      case Kind::Text: {
        // Skewed choice: a few words are frequent, most are rare.
        const uint32_t r = NextRandom(seed) % 3000;
        const std::string& w = words[r * r / 3000 * r / 3000];
        out.insert(out.end(), w.begin(), w.end());
        const uint32_t p = NextRandom(seed) % 20;
        out.push_back(p == 0 ? '\n' : p == 1 ? ',' : p == 2 ? '.' : ' ');
        break;
      }
      case Kind::Binary: {
        const uint32_t tag = NextRandom(seed) % 8;
        out.push_back(static_cast<uint8_t>(tag));
        out.push_back(static_cast<uint8_t>(NextRandom(seed) % 16));
        out.push_back(0);
        for (uint32_t k = 0; k < tag; k++) out.push_back(static_cast<uint8_t>(NextRandom(seed)));
        break;
      }
      default: {
        const uint8_t b = static_cast<uint8_t>(NextRandom(seed));
        out.insert(out.end(), 50 + NextRandom(seed) % 400, b);
        break;
      }
    }
  }
  out.resize(length);
  return out;
}

// A packed input over memory, as the LZ decoder sets it up for an entry.
struct MemoryInput {
  explicit MemoryInput(const std::vector<uint8_t>& packed) {
    pipe.InputFromMemory(packed.data(), static_cast<int64_t>(packed.size()));
    input.pipe = &pipe;
    input.Restart();
    input.RefillInput();
  }
  PackedDataPipe pipe;
  PackedInput input;
};
