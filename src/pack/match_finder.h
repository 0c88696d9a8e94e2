// Finds earlier occurrences of the bytes at a position: for matches of four bytes and more, buckets of the latest
// positions (fast levels), hash chains, or binary trees sorted by the bytes that follow each position (the best
// level); a table of the latest three-byte prefixes for three-byte matches at short distances.
// The finder owns the byte buffer: the last window of history plus the bytes being parsed.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "pack/large_array.h"

struct MatchCandidate {
  uint32_t length;
  uint32_t distance;
};

class MatchFinder {
 public:
  static constexpr size_t kHistory = 0x400000;
  static constexpr size_t kChunk = 0x400000;

  enum class Index { Chains, Buckets, Trees };
  // chainDepth: candidates tried per search; niceLength: a match this long ends the search. With buckets of
  // bucketSlots (at most kMaxSlots) the fast levels keep only that many latest positions per hash, each with its
  // first four bytes, in one cache line: a search then costs one memory access instead of one per candidate.
  // Trees visit only the candidates that share more with the bytes searched than the ones passed on the way, so
  // the same depth finds what chains many times as deep would; searching a position enters it into its tree, so
  // searches must come once per position, in order (positions skipped are entered by InsertUpTo); FindAll at a
  // position searched before finds nothing, FindLongest repeats its result for the last few positions.
  MatchFinder(int chainDepth, uint32_t niceLength, Index index, int bucketSlots = 0);
  static constexpr int kMaxSlots = 8;

  // Starts a new stream: nothing before the next byte appended is matched any more.
  void Reset();
  // Where the current stream starts in the buffer.
  size_t StreamStart() const { return streamStart_; }
  // Appends at most kChunk bytes. Everything before must have been parsed: older bytes than the window may go.
  void Append(const uint8_t* data, size_t size);
  const uint8_t* Data() const { return buffer_.Get(); }
  size_t End() const { return size_; }

  // Enters every position below pos that has four bytes after it into the chains.
  void InsertUpTo(size_t pos);
  // Bytes given to Prime: a history may come in parts (the ends of earlier pieces), oldest first.
  struct Part {
    const uint8_t* data;
    size_t size;
  };
  // Starts a new stream with the parts (at most kChunk bytes together) as its history: appended and entered,
  // so that what follows matches into them. Equal to Append of each and InsertUpTo(End()) after Reset; with
  // buckets, which keep only their latest few positions, cheaper: only the positions that will stay in a bucket
  // are written.
  void Prime(const Part* parts, size_t count);
  // Leaves the positions below pos that are not entered yet out of the buckets (the fast levels' parse skips
  // them in data where nothing is found); the chains of the deeper levels still enter every position.
  void SkipTo(size_t pos) {
    if (bucketSlots_ > 0) LeaveOut(pos);
  }
  // Leaves the positions below pos that are not entered yet out of the index, whatever its kind: nothing that
  // follows matches into them.
  void LeaveOut(size_t pos) {
    if (pos > inserted_) inserted_ = std::min(pos, size_ >= 4 ? size_ - 3 : 0);
  }
  // Enters only every step-th position below pos that is not entered yet, leaving the others out: a later
  // repeat of step bytes more than a match's shortest still finds the earlier copy from one of them.
  void EnterSparsely(size_t pos, size_t step);
  // The longest match at pos of at most maxLength bytes (0 when none is found).
  MatchCandidate FindLongest(size_t pos, uint32_t maxLength);
  // Matches at pos of increasing length, shortest distance first for each; returns how many (at most max).
  int FindAll(size_t pos, uint32_t maxLength, MatchCandidate* out, int max);

  // How many bytes a and b have in common, at most limit. Inline: the parsers call it for every candidate.
  static uint32_t CommonLength(const uint8_t* a, const uint8_t* b, uint32_t limit) {
    uint32_t n = 0;
    while (n + 8 <= limit) {
      uint64_t x, y;
      memcpy(&x, a + n, 8);
      memcpy(&y, b + n, 8);
      if (x != y) return n + static_cast<uint32_t>(__builtin_ctzll(x ^ y) >> 3);
      n += 8;
    }
    while (n < limit && a[n] == b[n]) n++;
    return n;
  }

 private:
  struct Slot {
    int32_t position;
    uint32_t prefix;  // the four bytes there
  };
  // One cache line: a search or an insertion touches one line only.
  struct alignas(64) Bucket {
    Slot slots[kMaxSlots];
  };
  void Slide();
  // Prime's bucket index: the history walked backwards, each bucket written until full; then the three-byte
  // table over the history's last kMaxDistance3 positions.
  void PrimeBucketsBackwards(size_t from, size_t limit);
  MatchCandidate FindInBucket(size_t pos, uint32_t maxLength, MatchCandidate best);
  // Enters pos into its tree; with out, notes the matches longer than longest on the way (returns how many).
  int EnterIntoTree(size_t pos, uint32_t maxLength, uint32_t longest, MatchCandidate* out, int max);
  uint32_t Hash4(size_t pos) const;
  uint32_t Hash3(size_t pos) const;

  int chainDepth_;
  Index index_;
  int bucketSlots_;
  LargeArray<Bucket> buckets_;
  uint32_t niceLength_;
  // Neither is cleared: a position's bytes and chain link are written before anything reads them.
  LargeArray<uint8_t> buffer_;
  size_t size_ = 0;
  size_t inserted_ = 0;
  size_t streamStart_ = 0;
  LargeArray<int32_t> head_;
  std::vector<int32_t> head3_;
  LargeArray<int32_t> previous_;
  // Two per position: the roots of the subtrees of later bytes that sort below it and above it. The heads are the
  // trees' roots; every node is newer than the nodes below it.
  LargeArray<int32_t> tree_;
  struct LastSearch {
    size_t position = SIZE_MAX;
    uint32_t maxLength = 0;
    MatchCandidate best{0, 0};
  };
  LastSearch lastSearches_[4];
};
