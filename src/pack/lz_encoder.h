// The LZ packer of unpack version 29: entries go in as bytes and come out as packed streams, one per entry.
// In a solid stream the window, the recent distances and the tables carry from one entry to the next, as the
// decoder keeps them; a block may span entries. Where PPM is allowed, pieces of text are tried both ways and
// the smaller kept.
//
// The filtered input is cut into pieces of a few MiB, each parsed on a worker thread on its own (see
// PieceCoder); this thread writes their tokens into blocks in order as they are published, turning reuses of
// recent distances that a piece's own parse could not know into the decoder's, and tries the runs of text with
// the PPM model, whose state runs through the stream. The cuts depend only on the input, so the packed bytes
// are the same for any number of threads.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "pack/filter_stage.h"
#include "pack/lz_block_writer.h"
#include "pack/pack_options.h"
#include "pack/piece_job.h"
#include "pack/piece_workers.h"
#include "pack/ppm_block_writer.h"

class LzEncoder {
 public:
  // level 1 (fastest) to 5 (best); without filters, no block is filtered (for measuring what they give).
  // threads: worker threads coding pieces (1: none, the caller codes them). pieceSize: 0 for the level's (a
  // smaller one lets tests put many piece borders into small inputs).
  explicit LzEncoder(int level, bool filters = true, const PpmSettings& ppm = {}, int threads = 1,
                     size_t pieceSize = 0);

  // The memory one thread's piece coder takes at a level, in MiB (with PPM as set), for choosing the threads.
  static int MemoryPerThreadMb(int level, const PpmSettings& ppm);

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
  // Takes the filter stage's blocks into the piece (with entryEnds, the rest of the entry).
  void TakeFiltered(bool entryEnds);
  void AddBlock(const uint8_t* data, size_t size, std::vector<uint8_t>&& record);
  // Hands the gathered piece to the workers; the stream's last bytes become the next piece's history.
  void SubmitPiece();
  // A piece's bytes join the window of those after it, whose oldest parts go.
  void AddToWindow(const PieceBytes& bytes);
  // Bytes for a piece to gather into: ones no piece's window holds any more, or new ones.
  PieceBytes FreeBytes();
  // Writes what the pieces have published so far, in order (with wait, every piece given, to its end).
  void WriteCoded(bool wait);
  // Writes the oldest piece to its end, following its coding.
  void WriteOldest();
  // A piece written is kept for the next one to gather into: its buffers' memory is touched once per run, not
  // once per piece.
  void Recycle(std::unique_ptr<PieceJob> job);
  std::unique_ptr<PieceJob> NewPiece();
  // Writes the piece's tokens from where the last call stopped up to readyTokens (candidates below
  // readyCandidates are known); done: the piece is coded, and readyTokens is its end.
  void WritePiece(PieceJob& job, size_t readyTokens, size_t readyCandidates, bool done);
  // Adds a token of a piece with the decoder's recent distances (pos: where it starts in the piece's data).
  void AddToken(LzToken token, const PieceJob& job, size_t pos);
  // Codes a run of text with PPM when that packs it smaller than its LZ tokens; false when LZ stays.
  bool ChoosePpm(const PieceJob& job, const TextCandidate& candidate);
  // The LZ blocks so far go out, so that a PPM block header comes next.
  void OpenPpm();
  void PutPpmBytes();
  void EndPpmBlock();
  void WriteFullBlocks();
  // At the best level: where the next block ends, after half a block's tokens, a block's or two blocks',
  // whichever the estimated sizes with their tables favour.
  size_t CheapestCut();
  void WriteBlock(size_t count);

  size_t blockTokens_;
  bool costCuts_;
  bool ppmAlways_;
  size_t pieceSize_;
  FilterStage filters_;
  LzBlockWriter writer_;
  std::vector<LzToken> pending_;
  uint32_t recent_[4] = {};  // the decoder's recent distances after the pending tokens
  std::unique_ptr<PieceJob> piece_;  // being gathered
  std::vector<HistoryPart> window_;  // the stream's last bytes before piece_, in the pieces that hold them
  std::vector<PieceBytes> keptBytes_;  // bytes of pieces written, for reuse once no window holds them
  std::vector<std::unique_ptr<PieceJob>> spare_;
  std::unique_ptr<PpmBlockWriter> ppm_;  // null: LZ only
  PieceWorkers workers_;
};

// One non-solid entry packed at once.
std::vector<uint8_t> PackLz(const uint8_t* data, size_t size, int level, bool filters = true,
                            const PpmSettings& ppm = {}, int threads = 1);
