// One piece of a packed stream, coded on a worker thread: the filtered bytes of a few MiB of input with the
// stream's bytes before them, and what coding them gave. What a piece's coding gives depends only on these
// bytes (never on other pieces' results or on timing), so the stream is the same for any number of threads.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "pack/lz_token.h"

// One block of the filter stage inside the piece's data.
struct PieceBlock {
  size_t size = 0;       // 0 for an entry end after a block that an earlier piece holds
  int record = -1;       // index in PieceJob::records of the filter record standing before it; -1: none
  bool entryEnd = false;  // the entry's data ends after this block
};

// A run of text the piece's parse found, a candidate for PPM: its tokens and its bytes in the piece.
struct TextCandidate {
  size_t firstToken = 0;
  size_t tokenCount = 0;
  size_t offset = 0;
  size_t size = 0;
};

struct PieceJob {
  // In: the stream's bytes right before the piece (at most the window a piece is primed with), the piece's
  // bytes, its blocks in order and the filter records they name.
  std::vector<uint8_t> history;
  std::vector<uint8_t> data;
  std::vector<PieceBlock> blocks;
  std::vector<std::vector<uint8_t>> records;
  // Out: the tokens (Filter tokens name records by their index in records; Recent tokens carry their distance,
  // the index being that of the piece's own parse, which starts without recent distances), and where PPM is
  // allowed, the runs of text in them that the writer tries with PPM too.
  std::vector<LzToken> tokens;
  std::vector<TextCandidate> candidates;
  bool done = false;
};
