// Codes pieces of a stream on one thread: match finding and the parse. Where PPM is allowed, the runs of text
// are marked as candidates, which the writer tries with the PPM model (whose state runs through the stream in
// order). Each piece starts afresh (a finder primed with the window before it, no recent distances, default
// prices), so that its result depends only on its bytes. What is coded is published block by block.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "pack/long_repeats.h"
#include "pack/lz_parser.h"
#include "pack/match_finder.h"
#include "pack/pack_options.h"
#include "pack/piece_job.h"

class PieceCoder {
 public:
  // progress (may be null) is told of each publication; a writer may read what is published while the rest is
  // coded.
  PieceCoder(int level, bool markText, PieceProgress* progress);
  void Code(PieceJob& job);

 private:
  void CodeBlock(PieceJob& job, const PieceBlock& block, size_t offset);
  // Parses [offset, offset + size) of the piece's data into its tokens.
  void Parse(PieceJob& job, size_t offset, size_t size);
  // The optimal parse prices the next tokens with the symbols of those it chose.
  void Learn(const LzToken* tokens, size_t count);
  // Parses the gathered text and marks it as a candidate.
  void EndCandidate(PieceJob& job);
  void Publish(PieceJob& job);

  MatchFinder finder_;
  std::vector<MatchFinder::Part> historyParts_;  // the window's parts as the finder takes them
  LzParser parser_;
  bool markText_;
  PieceProgress* progress_;
  TextCandidate candidate_;  // size 0: none gathered
  // Where candidates are marked: the piece's long repeats so far, and how far its bytes are in them.
  std::unique_ptr<LongRepeats> repeats_;
  size_t repeatsKept_ = 0;
};
