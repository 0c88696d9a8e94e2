// Finds how much of a run of bytes repeats, 64 bytes or more at a time, what came before it (or itself, earlier
// on): the share that LZ could take as long matches. Text with little of it packs smaller with PPM than with LZ
// whatever the parse finds, so its parse can be left out; text that repeats is parsed and both are tried.
//
// Every 16th position of the bytes seen is kept by a hash of the 32 bytes from there: a repeat of 47 bytes or
// more always holds one such position of the earlier copy, and a longer one a kept position every 16 bytes, so
// that the spans found cover it but for its ends. A slot of the table holds one tag: a later position whose hash
// falls there replaces an older one, and two spans may share a tag, so the count is close, not exact; it only
// decides how a run is coded, never what is decoded.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "pack/large_array.h"

class LongRepeats {
 public:
  static constexpr size_t kSpan = 32;
  static constexpr size_t kStep = 16;
  // Spans that cover fewer bytes together are not counted: LZ wins on text by long matches only.
  static constexpr size_t kLongRun = 64;

  // The table's memory.
  static constexpr size_t kTableBytes = sizeof(uint32_t) << 20;

  LongRepeats();
  // Forgets everything seen; about bytesToSee bytes come next. The table used is sized to them (at most the
  // whole), so that a small stream clears little of it.
  void Reset(size_t bytesToSee);
  // Keeps the positions in [from, to) of the bytes at base that are multiples of kStep and have kSpan bytes
  // below end after them.
  void Keep(const uint8_t* base, size_t from, size_t to, size_t end);
  // The bytes of [from, to) at base covered by runs of at least kLongRun bytes of spans (of the bytes below
  // end) that occur in what was kept before, or earlier in [from, to) itself; the positions of [from, to) are
  // kept as by Keep.
  size_t RepeatedIn(const uint8_t* base, size_t from, size_t to, size_t end);

 private:
  static constexpr int kTableBits = 20;
  static constexpr int kLeastTableBits = 10;
  static_assert(kTableBytes == sizeof(uint32_t) << kTableBits);

  static uint64_t HashAt(const uint8_t* p);
  uint32_t& SlotOf(uint64_t hash) { return table_[hash >> (64 - bits_)]; }
  static uint32_t TagOf(uint64_t hash) { return static_cast<uint32_t>(hash) | 1; }

  LargeArray<uint32_t> table_;  // a tag per slot, 0 when empty
  int bits_ = kTableBits;       // the slots in use: 1 << bits_
};
