// Between an entry's bytes and the match finder: cuts the entry into blocks, picks for each the filter that
// pays (x86 addresses for machine code, delta for interleaved channels, or none), transforms the block as the
// reader's filter will undo it, and writes the record that schedules that filter. Blocks never span entries,
// as the reader filters each entry's output on its own.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "pack/filter_record.h"

// One block for the match finder, and the record to put in the stream right before it (empty: no filter).
struct FilteredPiece {
  const uint8_t* data = nullptr;
  size_t size = 0;
  std::vector<uint8_t> record;
};

class FilterStage {
 public:
  // Blocks are judged and filtered this many bytes at a time, below both filters' block limits.
  static constexpr size_t kBlock = 0x10000;

  // level 1 to 5: x86 code at every level, in executables and elsewhere; the higher levels also try the delta
  // filter. Level 0 filters nothing.
  explicit FilterStage(int level);

  // A non-solid start: the reader forgets every filter definition.
  void Reset();
  // More bytes of the current entry.
  void Append(const uint8_t* data, size_t size);
  // The next block, once a whole one is there, or with entryEnds whatever is left; false when there is none.
  // After the entry's last block, the next Append starts a new entry. The piece stays valid until the next
  // call.
  bool Next(bool entryEnds, FilteredPiece& piece);

 private:
  bool tryX86_;
  bool tryDelta_;
  std::vector<uint8_t> input_;
  size_t taken_ = 0;  // bytes of input_ already given out
  std::vector<uint8_t> filtered_;
  uint64_t entryOffset_ = 0;
  bool executable_ = false;
  FilterRecordWriter records_;
};
