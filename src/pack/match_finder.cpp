#include "pack/match_finder.h"

#include <string.h>

#include <algorithm>
#include <iterator>

#include "pack/lz_token.h"

namespace {

constexpr int kHashBits = 19;
constexpr int kHash3Bits = 14;
constexpr int kBucketBits = 16;
constexpr size_t kInsertBatch = 16;
// Three-byte matches only pay at distances whose length needs no bonus.
constexpr uint32_t kMaxDistance3 = 0x1FFF;

uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

// The bucket of a position whose first four bytes are prefix.
uint32_t BucketOf(uint32_t prefix) { return (prefix * 2654435761u) >> (32 - kBucketBits); }

}  // namespace

MatchFinder::MatchFinder(int chainDepth, uint32_t niceLength, Index index, int bucketSlots)
    : chainDepth_(chainDepth),
      index_(index),
      bucketSlots_(index == Index::Buckets ? std::clamp(bucketSlots, 1, kMaxSlots) : 0),
      niceLength_(niceLength),
      head3_(size_t(1) << kHash3Bits, -1) {
  buffer_.Allocate(kHistory + kChunk + 8);
  // The fast levels search buckets and never touch the chains (32 MiB of links): only one of the two exists.
  if (bucketSlots_ > 0) {
    buckets_.Allocate(size_t(1) << kBucketBits);
    for (Bucket& bucket : buckets_) {
      for (Slot& slot : bucket.slots) slot = Slot{-1, 0};
    }
  } else {
    head_.Allocate(size_t(1) << kHashBits);
    for (int32_t& p : head_) p = -1;
    if (index_ == Index::Trees) {
      tree_.Allocate(2 * (kHistory + kChunk));
    } else {
      previous_.Allocate(kHistory + kChunk);
    }
  }
}

uint32_t MatchFinder::Hash4(size_t pos) const {
  return (Load32(&buffer_[pos]) * 2654435761u) >> (32 - kHashBits);
}

uint32_t MatchFinder::Hash3(size_t pos) const {
  return ((Load32(&buffer_[pos]) << 8) * 2654435761u) >> (32 - kHash3Bits);
}

void MatchFinder::Slide() {
  const size_t shift = size_ - kHistory;
  for (LastSearch& last : lastSearches_) last.position = SIZE_MAX;
  memmove(buffer_.Get(), buffer_.Get() + shift, kHistory);
  size_ = kHistory;
  inserted_ = inserted_ > shift ? inserted_ - shift : 0;
  streamStart_ = streamStart_ > shift ? streamStart_ - shift : 0;
  const int32_t cut = static_cast<int32_t>(shift);
  auto rebase = [cut](int32_t& p) { p = p >= cut ? p - cut : -1; };
  for (int32_t& p : head3_) rebase(p);
  if (bucketSlots_ > 0) {
    for (Bucket& bucket : buckets_) {
      for (Slot& slot : bucket.slots) rebase(slot.position);
    }
    return;
  }
  for (int32_t& p : head_) rebase(p);
  LargeArray<int32_t>& links = index_ == Index::Trees ? tree_ : previous_;
  const size_t perPosition = index_ == Index::Trees ? 2 : 1;
  memmove(links.Get(), links.Get() + shift * perPosition, kHistory * perPosition * sizeof(int32_t));
  for (size_t i = 0; i < kHistory * perPosition; i++) rebase(links[i]);
}

void MatchFinder::Reset() {
  // Clearing the tables would cost more than packing a small file: older positions are cut off instead.
  InsertUpTo(size_);
  inserted_ = size_;
  streamStart_ = size_;
}

void MatchFinder::Append(const uint8_t* data, size_t size) {
  if (size_ + size > kHistory + kChunk) Slide();
  memcpy(&buffer_[size_], data, size);
  size_ += size;
  memset(&buffer_[size_], 0, 8);
}

void MatchFinder::InsertUpTo(size_t pos) {
  const size_t limit = std::min(pos, size_ >= 4 ? size_ - 3 : 0);
  if (bucketSlots_ > 0) {
    // The search at pos follows at once: its bucket is fetched alongside those of the insertions.
    if (inserted_ < limit && pos + 4 <= size_) {
      __builtin_prefetch(&buckets_[BucketOf(Load32(&buffer_[pos]))]);
    }
    while (inserted_ < limit) {
      // Inside a match every position is inserted without a search, each into a bucket of its own: the
      // buckets of a batch are fetched first, so that their cache misses overlap.
      const size_t batchEnd = std::min(limit, inserted_ + kInsertBatch);
      for (size_t p = inserted_; p < batchEnd; p++) {
        __builtin_prefetch(&buckets_[BucketOf(Load32(&buffer_[p]))], 1);
      }
      for (; inserted_ < batchEnd; inserted_++) {
        const uint32_t prefix = Load32(&buffer_[inserted_]);
        Slot* bucket = buckets_[BucketOf(prefix)].slots;
        // Every slot moves down, used or not, through a copy: copies of fixed size are a few vector
        // instructions, where an overlapping move (or one of bucketSlots_) is a library call per position.
        // Slots past bucketSlots_ are never read.
        Slot moved[kMaxSlots];
        memcpy(moved, bucket, sizeof moved);
        memcpy(bucket + 1, moved, sizeof(Slot) * (kMaxSlots - 1));
        bucket[0] = {static_cast<int32_t>(inserted_), prefix};
        head3_[Hash3(inserted_)] = static_cast<int32_t>(inserted_);
      }
    }
    // The bucket the next searches look at is fetched while the parser works on this position.
    if (limit + 8 < size_) {
      const uint32_t ahead = Load32(&buffer_[limit + 4]);
      __builtin_prefetch(&buckets_[BucketOf(ahead)]);
    }
    return;
  }
  if (index_ == Index::Trees) {
    for (; inserted_ < limit; inserted_++) EnterIntoTree(inserted_, 0, 0, nullptr, 0);
    return;
  }
  for (; inserted_ < limit; inserted_++) {
    const uint32_t h = Hash4(inserted_);
    previous_[inserted_] = head_[h];
    head_[h] = static_cast<int32_t>(inserted_);
    head3_[Hash3(inserted_)] = static_cast<int32_t>(inserted_);
  }
}

void MatchFinder::Prime(const Part* parts, size_t count) {
  Reset();
  for (size_t i = 0; i < count; i++) Append(parts[i].data, parts[i].size);
  const size_t limit = size_ >= 4 ? size_ - 3 : 0;
  if (bucketSlots_ > 0 && inserted_ < limit) PrimeBucketsBackwards(inserted_, limit);
  InsertUpTo(size_);
}

void MatchFinder::PrimeBucketsBackwards(size_t from, size_t limit) {
  // A bucket keeps its latest bucketSlots_ positions, latest first: walking from the end, a slot once written is
  // final, and positions that would be pushed out are skipped. Slots left unwritten hold positions from before
  // the stream, which searches stop at, as they would at the older positions that inserting forwards leaves there.
  std::vector<uint8_t> used(size_t(1) << kBucketBits, 0);
  for (size_t p = limit; p-- > from;) {
    const uint32_t prefix = Load32(&buffer_[p]);
    const uint32_t h = BucketOf(prefix);
    if (used[h] < bucketSlots_) buckets_[h].slots[used[h]++] = {static_cast<int32_t>(p), prefix};
  }
  // Three-byte matches reach only kMaxDistance3 back: older positions are never used from what follows.
  const size_t near = limit > from + kMaxDistance3 ? limit - kMaxDistance3 : from;
  for (size_t p = near; p < limit; p++) head3_[Hash3(p)] = static_cast<int32_t>(p);
  inserted_ = limit;
}

void MatchFinder::EnterSparsely(size_t pos, size_t step) {
  const size_t limit = std::min(pos, size_ >= 4 ? size_ - 3 : 0);
  for (size_t p = inserted_; p < limit; p += step) {
    inserted_ = p;
    InsertUpTo(p + 1);
  }
  LeaveOut(pos);
}

MatchCandidate MatchFinder::FindLongest(size_t pos, uint32_t maxLength) {
  MatchCandidate best{0, 0};
  if (index_ == Index::Trees) {
    // The lazy parse looks a position or two ahead and may come back to one of them: the last searches are
    // kept, as a position cannot be searched twice.
    LastSearch& last = lastSearches_[pos % std::size(lastSearches_)];
    if (last.position == pos && last.maxLength == maxLength) return last.best;
    MatchCandidate all[64];
    const int found = FindAll(pos, maxLength, all, 64);
    if (found > 0) best = all[found - 1];
    last = {pos, maxLength, best};
    return best;
  }
  if (maxLength < 3 || pos + 4 > size_) return best;
  InsertUpTo(pos);
  const uint8_t* current = &buffer_[pos];
  const int32_t near3 = head3_[Hash3(pos)];
  if (near3 >= static_cast<int32_t>(streamStart_) && pos - static_cast<size_t>(near3) <= kMaxDistance3) {
    const uint32_t n = CommonLength(current, &buffer_[static_cast<size_t>(near3)], std::min(maxLength, 258u));
    if (n >= 3) best = {n, static_cast<uint32_t>(pos - static_cast<size_t>(near3))};
  }
  if (bucketSlots_ > 0) return FindInBucket(pos, maxLength, best);
  int32_t candidate = head_[Hash4(pos)];
  for (int depth = chainDepth_; depth > 0 && candidate >= 0; depth--) {
    const uint32_t distance = static_cast<uint32_t>(pos - static_cast<size_t>(candidate));
    if (distance > kMaxDistance || static_cast<size_t>(candidate) < streamStart_) break;
    const uint8_t* earlier = &buffer_[static_cast<size_t>(candidate)];
    // A candidate can only be longer if it agrees at the byte that would make it so.
    if (earlier[best.length] == current[best.length] || best.length >= maxLength) {
      const uint32_t limit = std::min(maxLength, MaxMatchLength(distance));
      const uint32_t n = CommonLength(current, earlier, limit);
      if (n > best.length && n >= MinMatchLength(distance)) {
        best = {n, distance};
        if (n >= niceLength_ || n >= maxLength) break;
      }
    }
    candidate = previous_[static_cast<size_t>(candidate)];
  }
  return best;
}

int MatchFinder::FindAll(size_t pos, uint32_t maxLength, MatchCandidate* out, int max) {
  int found = 0;
  if (maxLength < 3 || pos + 4 > size_) return 0;
  InsertUpTo(pos);
  // A position already entered into its tree cannot be searched again: it would meet itself.
  if (index_ == Index::Trees && pos < inserted_) return 0;
  const uint8_t* current = &buffer_[pos];
  uint32_t longest = 2;
  const int32_t near3 = head3_[Hash3(pos)];
  if (near3 >= static_cast<int32_t>(streamStart_) && pos - static_cast<size_t>(near3) <= kMaxDistance3) {
    const uint32_t n = CommonLength(current, &buffer_[static_cast<size_t>(near3)], std::min(maxLength, 258u));
    if (n >= 3) {
      out[found++] = {n, static_cast<uint32_t>(pos - static_cast<size_t>(near3))};
      longest = n;
    }
  }
  if (index_ == Index::Trees) {
    found += EnterIntoTree(pos, maxLength, longest, out + found, max - found);
    inserted_ = pos + 1;
    return found;
  }
  int32_t candidate = head_[Hash4(pos)];
  for (int depth = chainDepth_; depth > 0 && candidate >= 0 && found < max; depth--) {
    const uint32_t distance = static_cast<uint32_t>(pos - static_cast<size_t>(candidate));
    if (distance > kMaxDistance || static_cast<size_t>(candidate) < streamStart_) break;
    const uint8_t* earlier = &buffer_[static_cast<size_t>(candidate)];
    if (longest >= maxLength || earlier[longest] == current[longest]) {
      const uint32_t limit = std::min(maxLength, MaxMatchLength(distance));
      const uint32_t n = CommonLength(current, earlier, limit);
      if (n > longest && n >= MinMatchLength(distance)) {
        out[found++] = {n, distance};
        longest = n;
        if (n >= niceLength_ || n >= maxLength) break;
      }
    }
    candidate = previous_[static_cast<size_t>(candidate)];
  }
  return found;
}

MatchCandidate MatchFinder::FindInBucket(size_t pos, uint32_t maxLength, MatchCandidate best) {
  const uint8_t* current = &buffer_[pos];
  const uint32_t prefix = Load32(current);
  const Slot* bucket = buckets_[BucketOf(prefix)].slots;
  // The candidates' bytes lie anywhere in the window: all of them are fetched at once, so that their cache
  // misses overlap instead of coming one after another in the comparisons below.
  for (int i = 0; i < bucketSlots_; i++) {
    if (bucket[i].prefix == prefix && bucket[i].position >= 0) __builtin_prefetch(&buffer_[bucket[i].position]);
  }
  for (int i = 0; i < bucketSlots_; i++) {
    const int32_t candidate = bucket[i].position;
    // Slots hold the latest positions first: past the stream's start or the window nothing newer follows.
    if (candidate < static_cast<int32_t>(streamStart_)) break;
    const uint32_t distance = static_cast<uint32_t>(pos - static_cast<size_t>(candidate));
    if (distance > kMaxDistance) break;
    if (bucket[i].prefix != prefix) continue;
    const uint8_t* earlier = &buffer_[static_cast<size_t>(candidate)];
    if (earlier[best.length] != current[best.length]) continue;
    const uint32_t n = CommonLength(current, earlier, std::min(maxLength, MaxMatchLength(distance)));
    if (n > best.length && n >= MinMatchLength(distance)) {
      best = {n, distance};
      if (n >= niceLength_ || n >= maxLength) break;
    }
  }
  return best;
}

int MatchFinder::EnterIntoTree(size_t pos, uint32_t maxLength, uint32_t longest, MatchCandidate* out, int max) {
  const uint8_t* current = &buffer_[pos];
  // Bytes past the buffer's end are unknown: positions that agree up to there count as equal.
  const uint32_t limit = static_cast<uint32_t>(std::min<size_t>(niceLength_, size_ - pos));
  const uint32_t h = Hash4(pos);
  int32_t candidate = head_[h];
  head_[h] = static_cast<int32_t>(pos);
  head3_[Hash3(pos)] = static_cast<int32_t>(pos);
  // Where the next candidate that sorts below (above) pos goes, and how many bytes all those agree with it: a
  // candidate between the two agrees with it at least in the fewer of them.
  int32_t* below = &tree_[2 * pos];
  int32_t* above = &tree_[2 * pos + 1];
  uint32_t belowLength = 0;
  uint32_t aboveLength = 0;
  int found = 0;
  for (int depth = chainDepth_;; depth--) {
    if (depth == 0 || candidate < static_cast<int32_t>(streamStart_) ||
        pos - static_cast<size_t>(candidate) > kMaxDistance) {
      *below = -1;
      *above = -1;
      return found;
    }
    int32_t* node = &tree_[2 * static_cast<size_t>(candidate)];
    const uint8_t* earlier = &buffer_[static_cast<size_t>(candidate)];
    uint32_t n = std::min(belowLength, aboveLength);
    n += CommonLength(current + n, earlier + n, limit - n);
    if (n > longest && found < max) {
      // The bytes skipped are known to agree only while the tree is in order, and positions entered near the
      // buffer's end were placed without knowing the bytes that followed: what is reported is compared in full.
      const uint32_t distance = static_cast<uint32_t>(pos - static_cast<size_t>(candidate));
      const uint32_t length = std::min({CommonLength(current, earlier, n), maxLength, MaxMatchLength(distance)});
      if (length > longest && length >= MinMatchLength(distance)) {
        out[found++] = {length, distance};
        longest = length;
      }
    }
    if (n >= limit) {
      // Equal as far as known: pos takes the candidate's place, with its subtrees.
      *below = node[0];
      *above = node[1];
      return found;
    }
    if (earlier[n] < current[n]) {
      *below = candidate;
      below = &node[1];
      belowLength = n;
      candidate = node[1];
    } else {
      *above = candidate;
      above = &node[0];
      aboveLength = n;
      candidate = node[0];
    }
  }
}
