// Length-limited Huffman code lengths and the canonical codes the decoder's tables derive from them.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Lengths of at most maxLength bits fitted to the counts; unused symbols get 0 and a lone used symbol 1.
void BuildCodeLengths(const uint32_t* counts, size_t count, int maxLength, uint8_t* lengths);
// Codes of each length follow the shorter ones, in symbol order, most significant bit first.
void BuildCanonicalCodes(const uint8_t* lengths, size_t count, uint16_t* codes);
