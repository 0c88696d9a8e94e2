// Turns parsed tokens into LZ blocks: per block, Huffman tables fitted to its symbols and sent in the cheaper
// of a fresh or a delta-coded form, then the symbols. Entry ends inside a block close that entry's packed
// stream; the next entry of a solid stream keeps the tables.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "pack/bit_output.h"
#include "pack/lz_token.h"

class LzBlockWriter {
 public:
  static constexpr int kTableSize = 404;  // main 299, distance 60, low distance 17, repeat length 28

  LzBlockWriter();
  ~LzBlockWriter();
  LzBlockWriter(const LzBlockWriter&) = delete;
  LzBlockWriter& operator=(const LzBlockWriter&) = delete;

  // A non-solid start: the decoder's previous lengths and repeat length are zero.
  void Reset();
  // Writes the tokens as one block. An EntryEnd token closes the current entry's stream and appends it to
  // finished; after the last token, a block that does not end an entry announces new tables.
  void WriteBlock(const LzToken* tokens, size_t count, std::vector<std::vector<uint8_t>>& finished);

  // A PPM block's bytes, at the byte boundary after what was written so far.
  void PutAlignedBytes(const std::vector<uint8_t>& bytes) {
    out_.AlignToByte();
    out_.PutBytes(bytes.data(), bytes.size());
  }
  // Closes the current entry's stream where a PPM block ended it.
  void EndStream(std::vector<std::vector<uint8_t>>& finished) { finished.push_back(out_.Take()); }

  // The current stream's whole bytes written so far, appended to into (its end still comes through finished).
  void TakeWritten(std::vector<uint8_t>& into) { out_.TakeWholeBytes(into); }

  // Room for the current stream to grow to this many bytes without moving.
  void ReserveOutput(size_t bytes) { out_.Reserve(bytes); }

  // Bits the tokens would take with tables fitted to them, tables included (for choosing block cuts).
  size_t EstimateBits(const LzToken* tokens, size_t count);

  // The bytes of the filter records that Filter tokens name by index, written after their symbol.
  std::vector<std::vector<uint8_t>> filterRecords;

 private:
  struct Symbols;
  void CollectSymbols(const LzToken* tokens, size_t count, Symbols& symbols);
  void WriteTables(const uint8_t* lengths);

  BitOutput out_;
  // A block's symbols, kept from block to block: their room is taken once, not per block.
  std::unique_ptr<Symbols> symbols_;
  uint8_t previous_[kTableSize] = {};
  uint32_t repeatLength_ = 0;
};
