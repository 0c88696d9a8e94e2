// The LZ packer of unpack version 29: entries go in as bytes and come out as packed streams, one per entry.
// In a solid stream the window, the recent distances and the tables carry from one entry to the next, as the
// decoder keeps them; a block may span entries. Where PPM is allowed, pieces of text are tried both ways and
// the smaller kept; the PPM model then carries over from entry to entry too.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "pack/filter_stage.h"
#include "pack/lz_block_writer.h"
#include "pack/lz_parser.h"
#include "pack/match_finder.h"
#include "pack/pack_options.h"
#include "pack/ppm_block_writer.h"

class LzEncoder {
 public:
  // level 1 (fastest) to 5 (best); without filters, no block is filtered (for measuring what they give).
  explicit LzEncoder(int level, bool filters = true, const PpmSettings& ppm = {});

  // Starts a new stream, as the decoder does for an entry that is not solid.
  void Reset();
  // The size of the entry about to start, when known: room for its packed stream is set aside at once, so that
  // the stream does not move (and touch fresh pages each time) as it grows. Until used it is address space only.
  void ExpectEntry(uint64_t size);
  // More bytes of the current entry.
  void AddData(const uint8_t* data, size_t size);
  // Ends the current entry (which must have had data); its stream is in finished once its block is written.
  void EndEntry();
  // Writes every pending token, so that every ended entry is in finished.
  void Flush();
  // The current entry's packed bytes written so far, appended to into, for writing them as they come: the rest
  // of the stream is in finished once the entry ends and its blocks are written.
  void TakeWritten(std::vector<uint8_t>& into) { writer_.TakeWritten(into); }

  // The packed streams of ended entries, oldest first; the caller takes them out.
  std::vector<std::vector<uint8_t>> finished;
  // Input bytes that went into PPM blocks.
  uint64_t ppmBytes = 0;

 private:
  // Parses what the filter stage has ready (with entryEnds, the rest of the entry).
  void ParseFiltered(bool entryEnds);
  // Adds the block's filter record, if any, and its tokens.
  void ParseFilteredPiece(const FilteredPiece& piece);
  void WriteFullBlocks();
  // At the best level: where the next block ends, after half a block's tokens, a block's or two blocks',
  // whichever the estimated sizes with their tables favour.
  size_t CheapestCut();
  void WriteBlock(size_t count);
  // Finds matches in the bytes (at most a chunk of the finder) and adds their tokens to pending_.
  void Parse(const uint8_t* data, size_t size);

  // With PPM blocks (ppm_choice.cpp).
  void AddChoosing(const uint8_t* data, size_t size);
  // As ParseFiltered, gathering the text-like blocks into the candidate for PPM.
  void ChooseFiltered(bool entryEnds);
  // Codes the candidate with LZ or with PPM, whichever packs it smaller.
  void ChooseCandidate();
  // The LZ blocks so far go out, so that a PPM block header comes next.
  void OpenPpm();
  void PutPpmBytes();
  void EndPpmBlock();

  size_t blockTokens_;
  bool costCuts_;
  FilterStage filters_;
  MatchFinder finder_;
  LzParser parser_;
  LzBlockWriter writer_;
  std::vector<LzToken> pending_;
  std::unique_ptr<PpmBlockWriter> ppm_;  // null: LZ only
  bool ppmAlways_ = false;
  std::vector<uint8_t> candidate_;  // unfiltered text-like blocks waiting for the choice
};

// One non-solid entry packed at once.
std::vector<uint8_t> PackLz(const uint8_t* data, size_t size, int level, bool filters = true,
                            const PpmSettings& ppm = {});
