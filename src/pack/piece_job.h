// One piece of a packed stream, coded on a worker thread: the filtered bytes of a few MiB of input with the
// stream's bytes before them, and what coding them gave. What a piece's coding gives depends only on these
// bytes (never on other pieces' results or on timing), so the stream is the same for any number of threads.
// The writer follows a piece's coding as it goes: the tokens and candidates published so far no longer change.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <vector>

#include "pack/large_block_allocator.h"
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
  size_t tokenCount = 0;  // text with too few long repeats for LZ to win is not parsed: one Text token
  size_t offset = 0;
  size_t size = 0;
};

// A piece's bytes, shared with the pieces after it whose window they are part of: each piece is primed with
// the bytes of those before it where they lie, not with a copy of them.
using PieceBytes = std::shared_ptr<LargeByteBuffer>;

// Part of the window before a piece: bytes of an earlier piece.
struct HistoryPart {
  PieceBytes bytes;
  size_t offset = 0;
  size_t size = 0;
};

struct PieceJob {
  // In: the stream's bytes right before the piece (at most the window a piece is primed with) in parts, oldest
  // first; the piece's bytes, its blocks in order and the filter records they name. Only the writer's thread
  // copies or drops the shared bytes: a worker reads them while the piece is its own.
  std::vector<HistoryPart> history;
  PieceBytes data = std::make_shared<LargeByteBuffer>();
  std::vector<PieceBlock> blocks;
  std::vector<std::vector<uint8_t>> records;
  // Out: the tokens (Filter tokens name records by their index in records; Recent tokens carry their distance,
  // the index being that of the piece's own parse, which starts without recent distances), and where PPM is
  // allowed, the runs of text in them that the writer tries with PPM too.
  // On worker threads both are given room for the most a piece can make before its coding starts, so that they
  // never move while the writer reads what was published.
  std::vector<LzToken> tokens;
  std::vector<TextCandidate> candidates;
  // Published by the coder: every token below readyTokens is final, and so is every candidate that starts below
  // it (a candidate is published with its tokens). Stored candidates first, tokens with release.
  std::atomic<size_t> readyTokens{0};
  std::atomic<size_t> readyCandidates{0};
  bool done = false;  // under the workers' lock
  // With one thread, the piece is coded before the writer sees it: the publications are kept, and the writer
  // takes them one by one as it would from a worker, so that one thread writes the same bytes in the same steps
  // that threads may take.
  struct Publication {
    size_t tokens;
    size_t candidates;
  };
  std::vector<Publication> publications;
  size_t publicationsTaken = 0;
  // The writer's own: how far it has written the piece.
  size_t writtenTokens = 0;
  size_t writtenCandidates = 0;
  size_t writtenBytes = 0;

  // Room for the most tokens and candidates the piece can make: one token per byte at most (a literal covers
  // one, a match more), a filter and an entry's end per block, and a candidate per block.
  void ReserveResults() {
    tokens.reserve(data->size() + 2 * blocks.size());
    candidates.reserve(blocks.size());
  }
  void Publish() {
    readyCandidates.store(candidates.size(), std::memory_order_relaxed);
    readyTokens.store(tokens.size(), std::memory_order_release);
  }
};

// Told each time a coder has published more of a piece, so that a writer waiting for it can go on.
class PieceProgress {
 public:
  virtual void Published(PieceJob& job) = 0;

 protected:
  ~PieceProgress() = default;
};
