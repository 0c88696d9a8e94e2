// A small LZ packer for decoder benchmarks and tests: greedy matching with hash chains and Huffman code
// lengths fitted to each block's symbols, written with LzStreamBuilder. It makes realistic streams of any
// size from any data; it is not meant to pack well or fast.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

struct LzSampleStats {
  size_t literals = 0;
  size_t matches = 0;        // symbols 271..298
  size_t recentMatches = 0;  // symbols 259..262
  size_t blocks = 0;
};

// One non-solid entry that decodes to data: tables every blockSymbols symbols, matches up to
// maxDistance back. The stream ends with the end-of-entry code.
std::vector<uint8_t> EncodeLzSample(const std::vector<uint8_t>& data, size_t blockSymbols = 65536,
                                    uint32_t maxDistance = 1u << 20, LzSampleStats* stats = nullptr);

// Code lengths of at most maxLength bits for the given symbol counts (0 for unused symbols; a lone used
// symbol gets 1 bit).
std::vector<uint8_t> HuffmanLengths(const std::vector<uint64_t>& counts, int maxLength);
