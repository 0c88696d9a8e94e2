/*
 * Estimates how many bytes repeat earlier ones by comparing hashes of 32-byte spans with a table
 * of tags. Reset sizes and clears the table for a new stream; Keep only enters positions, while
 * RepeatedIn counts and enters them, so later calls see what earlier ones kept.
 */
#include "pack/long_repeats.h"

#include <string.h>

#include <algorithm>

namespace {

uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

LongRepeats::LongRepeats() { table_.Allocate(size_t(1) << kTableBits); }

// For 1,000,000 bytes, 62,501 positions ask for 250,004 slots, so bits_ stops at 18 (262,144
// slots).
void LongRepeats::Reset(size_t bytesToSee) {
  // About four times as many slots as positions to keep: few of them share a slot.
  bits_ = kLeastTableBits;
  while (bits_ < kTableBits && (size_t(1) << bits_) < 4 * (bytesToSee / kStep + 1)) bits_++;
  memset(table_.Get(), 0, sizeof(uint32_t) << bits_);
}

uint64_t LongRepeats::HashAt(const uint8_t* p) {
  uint64_t h = Load64(p) * 0x9E3779B97F4A7C15ull;
  h = (h ^ Load64(p + 8)) * 0xC2B2AE3D27D4EB4Full;
  h = (h ^ Load64(p + 16)) * 0x165667B19E3779F9ull;
  h = (h ^ Load64(p + 24)) * 0x27D4EB2F165667C5ull;
  return h ^ (h >> 31);
}

void LongRepeats::Keep(const uint8_t* base, size_t from, size_t to, size_t end) {
  if (end < kSpan) return;
  to = std::min(to, end - kSpan + 1);
  // Rounds up to a multiple of kStep: from 17 starts at 32.
  for (size_t p = (from + kStep - 1) / kStep * kStep; p < to; p += kStep) {
    const uint64_t h = HashAt(base + p);
    SlotOf(h) = TagOf(h);
  }
}

size_t LongRepeats::RepeatedIn(const uint8_t* base, size_t from, size_t to, size_t end) {
  if (end < kSpan) return 0;
  const size_t last = std::min(to, end - kSpan + 1);
  size_t repeated = 0;
  size_t runStart = from;
  size_t coveredUntil = from;
  for (size_t p = from; p < last; p++) {
    const uint64_t h = HashAt(base + p);
    uint32_t& slot = SlotOf(h);
    if (slot == TagOf(h)) {
      // Only a gap closes a run; touching spans join. Hits at 100 and 132 cover 64 bytes and
      // count, a single hit covers 32 and does not.
      if (p > coveredUntil) {
        if (coveredUntil - runStart >= kLongRun) repeated += coveredUntil - runStart;
        runStart = p;
      }
      coveredUntil = std::min(p + kSpan, to);
    }
    if (p % kStep == 0) slot = TagOf(h);
  }
  if (coveredUntil - runStart >= kLongRun) repeated += coveredUntil - runStart;
  return repeated;
}
