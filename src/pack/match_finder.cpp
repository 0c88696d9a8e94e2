#include "pack/match_finder.h"

#include <string.h>

#include <algorithm>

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

}  // namespace

MatchFinder::MatchFinder(int chainDepth, uint32_t niceLength, int bucketSlots)
    : chainDepth_(chainDepth),
      bucketSlots_(std::min(bucketSlots, kMaxSlots)),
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
    previous_.Allocate(kHistory + kChunk);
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
  memmove(previous_.Get(), previous_.Get() + shift, kHistory * sizeof(int32_t));
  for (size_t i = 0; i < kHistory; i++) rebase(previous_[i]);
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
      __builtin_prefetch(&buckets_[(Load32(&buffer_[pos]) * 2654435761u) >> (32 - kBucketBits)]);
    }
    while (inserted_ < limit) {
      // Inside a match every position is inserted without a search, each into a bucket of its own: the
      // buckets of a batch are fetched first, so that their cache misses overlap.
      const size_t batchEnd = std::min(limit, inserted_ + kInsertBatch);
      for (size_t p = inserted_; p < batchEnd; p++) {
        __builtin_prefetch(&buckets_[(Load32(&buffer_[p]) * 2654435761u) >> (32 - kBucketBits)], 1);
      }
      for (; inserted_ < batchEnd; inserted_++) {
        const uint32_t prefix = Load32(&buffer_[inserted_]);
        Slot* bucket = buckets_[(prefix * 2654435761u) >> (32 - kBucketBits)].slots;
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
      __builtin_prefetch(&buckets_[(ahead * 2654435761u) >> (32 - kBucketBits)]);
    }
    return;
  }
  for (; inserted_ < limit; inserted_++) {
    const uint32_t h = Hash4(inserted_);
    previous_[inserted_] = head_[h];
    head_[h] = static_cast<int32_t>(inserted_);
    head3_[Hash3(inserted_)] = static_cast<int32_t>(inserted_);
  }
}

MatchCandidate MatchFinder::FindLongest(size_t pos, uint32_t maxLength) {
  MatchCandidate best{0, 0};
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
  const Slot* bucket = buckets_[(prefix * 2654435761u) >> (32 - kBucketBits)].slots;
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
