// The LZ packer of unpack version 29: entries go in as bytes and come out as packed streams, one per entry.
// In a solid stream the window, the recent distances and the tables carry from one entry to the next, as the
// decoder keeps them; a block may span entries.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "pack/filter_stage.h"
#include "pack/lz_block_writer.h"
#include "pack/lz_parser.h"
#include "pack/match_finder.h"

class LzEncoder {
 public:
  // level 1 (fastest) to 5 (best); without filters, no block is filtered (for measuring what they give).
  explicit LzEncoder(int level, bool filters = true);

  // Starts a new stream, as the decoder does for an entry that is not solid.
  void Reset();
  // More bytes of the current entry.
  void AddData(const uint8_t* data, size_t size);
  // Ends the current entry (which must have had data); its stream is in finished once its block is written.
  void EndEntry();
  // Writes every pending token, so that every ended entry is in finished.
  void Flush();

  // The packed streams of ended entries, oldest first; the caller takes them out.
  std::vector<std::vector<uint8_t>> finished;

 private:
  // Parses what the filter stage has ready (with entryEnds, the rest of the entry).
  void ParseFiltered(bool entryEnds);
  void WriteFullBlocks();
  void WriteBlock(size_t count);

  size_t blockTokens_;
  FilterStage filters_;
  MatchFinder finder_;
  LzParser parser_;
  LzBlockWriter writer_;
  std::vector<LzToken> pending_;
};

// One non-solid entry packed at once.
std::vector<uint8_t> PackLz(const uint8_t* data, size_t size, int level, bool filters = true);
