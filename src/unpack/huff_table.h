// A canonical Huffman decoding table read with a fixed ladder of comparisons.
#pragma once

#include <stdint.h>

#include "unpack/bit_reader.h"

class HuffTable {
 public:
  static constexpr uint32_t kMaxSymbols = 299;  // the main alphabet, the largest one
  // Codes up to quickBits long are looked up directly by the leading bits; longer ones go down the ladder.
  // Small alphabets have short codes and take a smaller quick table, which is quicker to fill.
  static constexpr uint32_t kMaxQuickBits = 10;

  explicit HuffTable(uint32_t quickBits = kMaxQuickBits) : quickBits_(quickBits) {}

  // From count code lengths (low 4 bits of each byte; 0 = no code). Any list builds a table: an incomplete
  // or over-full code still decodes every bit pattern to some symbol. extraBits, when given, is the number
  // of bits that follow each symbol; Lookup hands it out with the symbol (the array must outlive the table).
  void Build(const uint8_t* lengths, uint32_t count, const uint8_t* extraBits = nullptr);
  // The empty table: every pattern takes 15 bits and decodes to 0.
  void Clear();

  uint32_t DecodeSymbol(BitReader& reader) const {
    uint32_t length;
    const uint32_t symbol = Decode(reader.Peek16(), length);
    reader.Skip(length);
    return symbol;
  }

  // The code that starts the 16-bit look-ahead peek as one word: the symbol in bits 0-15, its code length
  // in bits 16-23 and its extra-bit count in bits 24-31.
  uint32_t Lookup(uint32_t peek) const {
    // Every limit up to quickBits is a multiple of 2^(16 - quickBits), so the ladder gives one answer
    // for all peeks that share their leading quickBits bits; the quick table holds that answer.
    const uint32_t entry = quick[peek >> (16 - quickBits_)];
    if (entry != 0) [[likely]] return entry;
    return LookupLong(peek);
  }
  // Lookup for the codes longer than the quick table covers, kept out of the decoding loops.
  [[gnu::noinline]] uint32_t LookupLong(uint32_t peek) const {
    uint32_t length;
    const uint32_t symbol = DecodeByLadder(peek, length);
    return symbol | length << 16 | (extraBits_ != nullptr ? uint32_t(extraBits_[symbol]) : 0u) << 24;
  }

  // The symbol that starts the 16-bit look-ahead peek, and the length of its code.
  uint32_t Decode(uint32_t peek, uint32_t& length) const {
    const uint32_t entry = Lookup(peek);
    length = (entry >> 16) & 0xFF;
    return entry & 0xFFFF;
  }

  uint32_t DecodeByLadder(uint32_t peek, uint32_t& length) const {
    // Codes are at most 15 bits: with the lowest bit cleared, a limit capped at 0xFFFF is above every value.
    const uint32_t v = peek & 0xFFFE;
    uint32_t n;
    if (v < limits[8]) {
      if (v < limits[4]) {
        if (v < limits[2])
          n = v < limits[1] ? 1 : 2;
        else
          n = v < limits[3] ? 3 : 4;
      } else {
        if (v < limits[6])
          n = v < limits[5] ? 5 : 6;
        else
          n = v < limits[7] ? 7 : 8;
      }
    } else {
      if (v < limits[12]) {
        if (v < limits[10])
          n = v < limits[9] ? 9 : 10;
        else
          n = v < limits[11] ? 11 : 12;
      } else {
        if (v < limits[14])
          n = v < limits[13] ? 13 : 14;
        else
          n = 15;
      }
    }
    length = n;
    uint32_t i = starts[n] + ((v - limits[n - 1]) >> (16 - n));
    // Patterns beyond the last code of an incomplete table land outside the alphabet.
    if (i >= symbolCount) i = 0;
    return symbols[i];
  }

  uint32_t symbolCount = 0;
  uint32_t limits[16] = {};  // left-justified 16-bit value where codes longer than L bits begin
  uint32_t starts[16] = {};  // index in symbols of the first symbol with an L-bit code
  uint32_t symbols[kMaxSymbols] = {};
  // Lookup's word by the leading quickBits bits; 0 where the code is longer.
  uint32_t quick[1u << kMaxQuickBits] = {};

 private:
  uint32_t quickBits_;
  const uint8_t* extraBits_ = nullptr;
};
