// A canonical Huffman decoding table read with a fixed ladder of comparisons, with a quick table in front
// that resolves the short codes in one step.
#pragma once

#include <stdint.h>

#include "unpack/bit_reader.h"

// A quick-table entry is one 64-bit word, so that the decoding loop gets everything from one load:
//   bits 0-7    the bits to consume: the code and the extra bits that follow it
//   bits 8-15   a byte the decoder may store as it is (a literal's)
//   bits 16-23  a kind the decoder gives each symbol (HuffLongCode where the code is longer than the quick
//               table covers)
//   bits 24-28  the extra-bit count
//   bit 29      HuffAddsBits: the value is stored less the code shifted by the extra-bit count, so that
//               adding the consumed bits, read as one number, gives the value plus the extra bits
//   bits 32-63  the value
// A table without payloads has the symbol as its value, kind 0 and no extra bits.
constexpr uint64_t HuffAddsBits = 1u << 29;
constexpr uint32_t HuffLongCode = 0xFF;
// The entry of every slot where the code is longer: all bytes 0xFF, so that slots are marked by memset.
constexpr uint64_t HuffLongCodeEntry = ~uint64_t(0);

constexpr uint64_t HuffPayload(uint32_t value, uint32_t kind, uint32_t extraBits = 0, bool addsBits = false,
                               uint8_t byte = 0) {
  return uint64_t(value) << 32 | (addsBits ? HuffAddsBits : 0) | uint64_t(extraBits) << 24 | kind << 16 |
         uint32_t(byte) << 8 | extraBits;
}
inline uint32_t HuffBits(uint64_t entry) { return static_cast<uint8_t>(entry); }
inline uint8_t HuffByte(uint64_t entry) { return static_cast<uint8_t>(entry >> 8); }
inline uint32_t HuffKind(uint64_t entry) { return (static_cast<uint32_t>(entry) >> 16) & 0xFF; }
// The same test as HuffKind(entry) == kind, in fewer steps.
inline bool HuffIs(uint64_t entry, uint32_t kind) { return (static_cast<uint32_t>(entry) & 0xFF0000) == kind << 16; }
inline uint32_t HuffExtraBits(uint64_t entry) { return (static_cast<uint32_t>(entry) >> 24) & 31; }
inline uint32_t HuffValue(uint64_t entry) { return static_cast<uint32_t>(entry >> 32); }

class HuffTable {
 public:
  static constexpr uint32_t kMaxSymbols = 299;  // the main alphabet, the largest one
  // Codes up to quickBits long are looked up directly by the leading bits; longer ones go down the ladder.
  // Small alphabets have short codes and take a smaller quick table, which is quicker to fill.
  static constexpr uint32_t kMaxQuickBits = 10;

  // payloads, when given, hold each symbol's entry without its code length (HuffPayload); the array must
  // outlive the table. Symbol 0 must have no extra bits, so that the empty table reads nothing after a code.
  explicit HuffTable(uint32_t quickBits = kMaxQuickBits, const uint64_t* payloads = nullptr);

  // From count code lengths (low 4 bits of each byte; 0 = no code). Any list builds a table: an incomplete
  // or over-full code still decodes every bit pattern to some symbol.
  void Build(const uint8_t* lengths, uint32_t count);
  // The empty table: every pattern takes 15 bits and decodes to symbol 0.
  void Clear();

  uint32_t DecodeSymbol(BitReader& reader) const {
    uint32_t length;
    const uint32_t symbol = Decode(reader.Peek16(), length);
    reader.Skip(length);
    return symbol;
  }

  // The entry of the code at the top of the 16-bit look-ahead peek.
  uint64_t Lookup(uint32_t peek) const {
    // Every limit up to quickBits is a multiple of 2^(16 - quickBits), so the ladder gives one answer
    // for all peeks that share their leading quickBits bits; the quick table holds that answer.
    const uint64_t entry = quick[peek >> (16 - quickBits_)];
    if (!HuffIs(entry, HuffLongCode)) [[likely]] return entry;
    return LookupLong(peek);
  }
  // The decoding loops' form: the quick entry by the top kBits bits of a bit register (kBits being the
  // table's quickBits, fixed where the table is declared). HuffLongCode entries go to LookupLong.
  template <uint32_t kBits>
  uint64_t Quick(uint64_t bits) const {
    return quick[bits >> (64 - kBits)];
  }
  // The entry of a code longer than the quick table covers. Inline, so that a decoding loop that meets one
  // makes no call (which would cost it registers on every path).
  uint64_t LookupLong(uint32_t peek) const {
    uint32_t length;
    const uint32_t symbol = DecodeByLadder(peek, length);
    return EntryOf(symbol, length, (peek & 0xFFFF) >> (16 - length));
  }

  // For a table without payloads: the symbol that starts the 16-bit peek, and the length of its code.
  uint32_t Decode(uint32_t peek, uint32_t& length) const {
    const uint64_t entry = Lookup(peek);
    length = HuffBits(entry);
    return HuffValue(entry);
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
  // The entry by the leading quickBits bits; HuffLongCode where the code is longer.
  uint64_t quick[1u << kMaxQuickBits] = {};

 private:
  // Counts the codes of each length (into counts[1..15]), sets limits and starts, and sorts the symbols by
  // code length.
  void SortSymbols(const uint8_t* lengths, uint32_t count, uint32_t* counts);
  // The quick table from the sorted symbols and the counts of each code length.
  void FillQuickTable(const uint32_t* counts);
  // Fills the slots of n codes of one length, kSpread slots each, from the first code on.
  template <uint32_t kSpread>
  void FillCodes(uint64_t* to, const uint32_t* sym, uint32_t n, uint32_t length, uint32_t firstCode);
  uint64_t EntryOf(uint32_t symbol, uint32_t length, uint32_t code) const {
    const uint64_t payload = payloads_[symbol];
    // Without a branch: the adjustment is masked off where the value does not add the bits. The high half
    // wraps on its own, a borrow out of bit 63 being lost.
    const uint64_t adjust = uint64_t(code << HuffExtraBits(payload)) << 32;
    return payload + length - (adjust & (0 - ((payload & HuffAddsBits) >> 29)));
  }

  uint32_t quickBits_;
  const uint64_t* payloads_ = nullptr;
};
