// PPM blocks inside an entry's packed stream: the block headers (a new model with its order, memory and
// escape byte, or the model carried on with a fresh range coder), bytes equal to the escape byte, and the
// codes that end a block. The model carries over from block to block and, in a solid stream, from entry to
// entry; a non-solid start asks for a new model, since a reader may begin at that entry.
//
// A piece can be tried and taken back: the model, its memory and the coder return to where they were.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "pack/ppm_encoder.h"

class PpmBlockWriter {
 public:
  // order: 2 to 16, 19, 22 ... 64; memoryMb: 1 to 256.
  PpmBlockWriter(int order, int memoryMb);

  // A non-solid start: the decoder's escape byte is 2 again and the next block starts a new model.
  void Reset();
  bool BlockOpen() const { return open_; }

  // Codes the bytes into the open block, or into a new one whose header comes first.
  void Code(const uint8_t* data, size_t size);
  // As Code, keeping what TakeBack needs. Returns the bytes the piece takes, its block's end included.
  size_t Try(const uint8_t* data, size_t size);
  // Undoes the last Try.
  void TakeBack();

  enum class End { NextHeader, EntryEnd };
  // Ends the open block: after NextHeader the decoder reads a block header (LZ tables or PPM) next, after
  // EntryEnd the entry's data is over.
  void EndBlock(End end);

  // What was coded and kept since the last call; it goes into the stream at a byte boundary.
  std::vector<uint8_t> TakeBytes();

  int Restarts() const { return encoder_.restarts; }

 private:
  void StartBlock(const uint8_t* data, size_t size);

  const int order_;
  const int memoryMb_;
  PpmEncoder encoder_;
  int escape_ = 2;
  bool open_ = false;
  bool modelStarted_ = false;  // a model the decoder has too

  // The state before the last Try.
  PpmEncoder::Snapshot snapshot_;
  size_t savedOutSize_ = 0;
  int savedEscape_ = 2;
  bool savedOpen_ = false;
  bool savedModelStarted_ = false;
};
