#include "unpack/ppm_model.h"

#include <string.h>

#include "unpack/bit_reader.h"

// Records in model memory, little-endian and packed:
//   context (12 bytes): stateCount @0 (16 bits); totalFreq @2 (16) and stateArray @4 (32), or, with one
//                       state, that state @2; shorter @8 (32), the context one order lower, 0 at the root
//   state (6 bytes):    sym @0, weight @1, child @2 (32): a context, a position in the text area, or 0
namespace {

constexpr uint32_t kStateSize = 6;
constexpr uint32_t kMaxWeight = 124;  // a context is rescaled once a weight passes this
constexpr int kMaxOrder = 64;
// Free bytes between the two ends of the units area that hold whatever one update may take: a new branch of
// at most kMaxOrder one-unit contexts from the top, and as many state arrays of at most 128 units from below.
constexpr uint32_t kGapForBoth = kMaxOrder * (1 + PpmArena::kLargestBlock) * PpmArena::kUnitSize;
constexpr uint16_t kBinaryEscapeInit[8] = {15581, 7999, 22975, 18675, 25761, 23228, 26162, 24657};
constexpr uint8_t kEscapeEstimate[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

struct ModelMaps {
  uint8_t countToBinIndex[256];
  uint8_t countToEscRow[256];
  uint8_t highBitFlag[256];
  // The starting probabilities of a row of `binaryProb`, which repeats these 8 eight times.
  uint16_t binaryStart[128][8];
  constexpr ModelMaps() : countToBinIndex(), countToEscRow(), highBitFlag(), binaryStart() {
    for (int i = 0; i < 128; i++) {
      for (int k = 0; k < 8; k++) binaryStart[i][k] = static_cast<uint16_t>(0x4000 - kBinaryEscapeInit[k] / (i + 2));
    }
    for (int n = 0; n < 256; n++) {
      countToBinIndex[n] = n == 0 ? 0 : n == 1 ? 2 : n <= 10 ? 4 : 6;
      highBitFlag[n] = n < 0x40 ? 0 : 0x08;
    }
    // 0, 1, 2, then each row v from 3 on repeated v - 2 times.
    int row = 3, left = 1;
    for (int n = 0; n < 256; n++) {
      if (n < 3) {
        countToEscRow[n] = static_cast<uint8_t>(n);
        continue;
      }
      countToEscRow[n] = static_cast<uint8_t>(row);
      if (--left == 0) {
        row++;
        left = row - 2;
      }
    }
  }
};
constexpr ModelMaps kMaps;

inline uint32_t StateCount(const uint8_t* m, uint32_t c) { return PpmLoad16(m + c); }
inline void SetStateCount(uint8_t* m, uint32_t c, uint32_t v) { PpmStore16(m + c, v); }
inline uint32_t TotalFreq(const uint8_t* m, uint32_t c) { return PpmLoad16(m + c + 2); }
inline void SetTotalFreq(uint8_t* m, uint32_t c, uint32_t v) { PpmStore16(m + c + 2, v); }
inline uint32_t StateArray(const uint8_t* m, uint32_t c) { return PpmLoad32(m + c + 4); }
inline void SetStateArray(uint8_t* m, uint32_t c, uint32_t v) { PpmStore32(m + c + 4, v); }
inline uint32_t Shorter(const uint8_t* m, uint32_t c) { return PpmLoad32(m + c + 8); }
inline void SetShorter(uint8_t* m, uint32_t c, uint32_t v) { PpmStore32(m + c + 8, v); }
inline uint32_t SingleState(uint32_t c) { return c + 2; }

inline uint32_t Sym(const uint8_t* m, uint32_t s) { return m[s]; }
inline uint32_t Weight(const uint8_t* m, uint32_t s) { return m[s + 1]; }
inline void SetWeight(uint8_t* m, uint32_t s, uint32_t v) { m[s + 1] = static_cast<uint8_t>(v); }
inline uint32_t Child(const uint8_t* m, uint32_t s) { return PpmLoad32(m + s + 2); }
inline void SetChild(uint8_t* m, uint32_t s, uint32_t v) { PpmStore32(m + s + 2, v); }

struct State {
  uint8_t sym;
  uint8_t weight;
  uint32_t child;
};
inline State LoadState(const uint8_t* m, uint32_t s) { return {m[s], m[s + 1], PpmLoad32(m + s + 2)}; }
inline void StoreState(uint8_t* m, uint32_t s, const State& v) {
  m[s] = v.sym;
  m[s + 1] = v.weight;
  PpmStore32(m + s + 2, v.child);
}
inline void SwapStates(uint8_t* m, uint32_t a, uint32_t b) {
  uint8_t t[kStateSize];
  memcpy(t, m + a, kStateSize);
  memcpy(m + a, m + b, kStateSize);
  memcpy(m + b, t, kStateSize);
}

// A context or a state may lie across two cache lines: both are asked for, the second usually at no cost.
inline void PrefetchRecord(const uint8_t* m, uint32_t record) {
  __builtin_prefetch(m + record);
  __builtin_prefetch(m + record + PpmArena::kUnitSize - 1);
}

// The state of `sym` among `count` states from `array`, or 0 when the context lacks it.
inline uint32_t FindState(const uint8_t* m, uint32_t array, uint32_t count, uint32_t sym) {
  for (uint32_t s = array, end = array + count * kStateSize; s != end; s += kStateSize) {
    if (m[s] == sym) return s;
  }
  return 0;
}

}  // namespace

bool PpmModel::StartBlock(PackedInput& input, int& escapeByte) {
  const uint32_t flags = input.NextByte();
  uint32_t memoryByte = 0;
  if (flags & 0x20) {
    memoryByte = input.NextByte();
  } else if (!arena_.HasMemory()) {
    return false;
  }
  if (flags & 0x40) escapeByte = input.NextByte();
  rc_.Start(input);
  if (flags & 0x20) {
    int order = static_cast<int>(flags & 0x1F) + 1;
    if (order > 16) order = 16 + (order - 16) * 3;
    if (order == 1) {
      arena_.Stop();
      // Nothing may point into the freed memory: a later block continuing the model is refused, and a
      // byte asked for anyway is a data error.
      current_ = deepest_ = lastState_ = 0;
      return false;
    }
    arena_.Start(memoryByte + 1);
    StartModel(order);
  }
  return current_ != 0;
}

void PpmModel::ResetAfterError() {
  arena_.Stop();
  arena_.Start(1);
  StartModel(2);
}

void PpmModel::StartModel(int order) {
  orderLimit_ = order;
  RestartModel();
  rootEscape_.rate = 7;
}

void PpmModel::OpenMasks() { memset(masks_, 0xFF, sizeof(masks_)); }

void PpmModel::RestartModel() {
  OpenMasks();
  arena_.Init();
  streakStart_ = -(orderLimit_ < 12 ? orderLimit_ : 12) - 1;
  uint8_t* const m = arena_.base;
  // A fresh arena always has room for the root and its 128-unit array.
  const uint32_t root = arena_.TakeContextUnit();
  SetShorter(m, root, 0);
  fallDepth_ = orderLimit_;
  SetStateCount(m, root, 256);
  SetTotalFreq(m, root, 257);
  const uint32_t array = arena_.TakeUnits(128);
  SetStateArray(m, root, array);
  for (uint32_t i = 0; i < 256; i++) StoreState(m, array + i * kStateSize, {static_cast<uint8_t>(i), 1, 0});
  current_ = deepest_ = root;
  lastState_ = array;
  streak_ = streakStart_;
  lastHit_ = 0;
  for (int i = 0; i < 128; i++) {
    for (int j = 0; j < 64; j += 8) memcpy(&binaryProb_[i][j], kMaps.binaryStart[i], sizeof(kMaps.binaryStart[i]));
  }
  for (int i = 0; i < 25; i++) {
    for (EscapeCounter& e : escapeCounters_[i]) e = {static_cast<uint16_t>((5 * i + 10) << 3), 3, 4};
  }
}

inline int PpmModel::DecodeSymbol(RangeDecoder& rc) {
  uint8_t* const m = arena_.base;
  const Bounds bounds(arena_);
  const uint32_t c = current_;
  if (!bounds.Context(c)) return -1;
  uint32_t found;
  if (StateCount(m, c) == 1) {
    if (!DecodeBinary(rc, bounds, c, found)) return -1;
  } else {
    if (!DecodeMany(rc, bounds, c, found)) return -1;
  }
  if (found != 0) {
    const uint32_t child = Child(m, found);
    // The next context, or the text the update reads: fetched while the rest of this byte is worked out.
    PrefetchRecord(m, child);
    // Most bytes end here: found in the deepest context, which already leads on.
    if (fallDepth_ == 0 && child > arena_.textTop) {
      lastState_ = found;
      current_ = deepest_ = child;
      rc.Normalise();
      return static_cast<int>(Sym(m, found));
    }
  }
  rc_ = rc;
  const int sym = EscapeAndLearn(found, bounds);
  rc = rc_;
  return sym;
}

int PpmModel::NextByte() {
  // The coder lives in registers for the byte: model stores go through byte pointers, which may alias
  // anything, so a member would be reloaded after each of them.
  RangeDecoder rc = rc_;
  const int sym = DecodeSymbol(rc);
  rc_ = rc;
  return sym;
}

PpmModel::RunEnd PpmModel::DecodeRun(uint8_t* out, uint32_t room, int stopByte, uint32_t& stored) {
  RangeDecoder rc = rc_;
  const PackedInput* const input = rc.input;
  RunEnd end = RunEnd::Paused;
  uint32_t n = 0;
  // The border is tested after each byte, as the LZ decoder's loop tests it before the next one: every run
  // takes at least one byte, so a run never ends without progress.
  while (n < room) {
    const int sym = DecodeSymbol(rc);
    if (sym < 0) {
      end = RunEnd::Damaged;
      break;
    }
    if (sym == stopByte) {
      end = RunEnd::Stop;
      break;
    }
    out[n++] = static_cast<uint8_t>(sym);
    if (input->reader.bytePos > input->refillBorder) {
      break;
    }
  }
  rc_ = rc;
  stored = n;
  return end;
}

int PpmModel::EscapeAndLearn(uint32_t found, const Bounds& bounds) {
  uint8_t* const m = arena_.base;
  uint32_t c = current_;
  RangeDecoder rc = rc_;
  // Every escape goes one order down; a chain longer than the deepest order can only be damaged memory.
  for (int escapes = 0; found == 0;) {
    rc.Normalise();
    const uint32_t masked = static_cast<uint32_t>(maskedCount_);
    do {
      fallDepth_++;
      c = Shorter(m, c);
      if (!bounds.Context(c) || ++escapes > kMaxOrder) return -1;
    } while (StateCount(m, c) == masked);
    current_ = c;
    if (!DecodeMasked(rc, bounds, c, found)) return -1;
    if (found != 0) PrefetchRecord(m, Child(m, found));
  }
  lastState_ = found;
  const int sym = static_cast<int>(Sym(m, found));
  LearnSymbol(bounds);
  rc.Normalise();
  rc_ = rc;
  return sym;
}

inline bool PpmModel::DecodeBinary(RangeDecoder& rc, const Bounds& bounds, uint32_t c, uint32_t& found) {
  uint8_t* const m = arena_.base;
  const uint32_t s = SingleState(c);
  __builtin_prefetch(m + Child(m, s));
  const uint32_t shorter = Shorter(m, c);
  if (!bounds.Context(shorter)) return false;
  const uint32_t sym = Sym(m, s);
  const uint32_t weight = Weight(m, s);
  const uint8_t highFlag = kMaps.highBitFlag[Sym(m, lastState_)];
  highFlag_ = highFlag;
  // Weights of one-state contexts stay within 1..128; the masks only keep a damaged one inside the table.
  uint16_t& p = binaryProb_[(weight - 1) & 127]
                           [kMaps.countToBinIndex[(StateCount(m, shorter) - 1) & 255] + lastHit_ + highFlag +
                            2 * kMaps.highBitFlag[sym] + ((streak_ >> 26) & 0x20)];
  const uint32_t prob = p;
  // The shorter context's record is at hand, and its states come next either way: after a hit the update
  // looks the symbol up among them, after an escape the next search runs over them.
  if (StateCount(m, shorter) != 1) __builtin_prefetch(m + StateArray(m, shorter));
  // The probability is scaled to 2^14, so a shift of the range replaces the division, and a comparison with
  // the scaled bound the division of the count.
  rc.range >>= 14;
  const uint32_t bound = prob * rc.range;
  if (rc.code - rc.low < bound) {
    found = s;
    rc.range = bound;
    if (weight < 128) SetWeight(m, s, weight + 1);
    p = static_cast<uint16_t>(prob + 128 - ((prob + 32) >> 7));
    lastHit_ = 1;
    streak_ = static_cast<int32_t>(static_cast<uint32_t>(streak_) + 1);
  } else {
    found = 0;
    rc.low += bound;
    rc.range *= 0x4000 - prob;
    const uint32_t q = prob - ((prob + 32) >> 7);
    p = static_cast<uint16_t>(q);
    escInit_ = kEscapeEstimate[(q >> 10) & 15];
    maskedCount_ = 1;
    masks_[sym] = 0;
    lastHit_ = 0;
  }
  return true;
}

inline bool PpmModel::DecodeMany(RangeDecoder& rc, const Bounds& bounds, uint32_t c, uint32_t& found) {
  uint8_t* const m = arena_.base;
  const uint32_t array = StateArray(m, c);
  const uint32_t count = StateCount(m, c);
  const uint32_t total = TotalFreq(m, c);
  // A total of 0 or one larger than the range (never produced by an encoder) is refused rather than divided by;
  // so is a count no context of several states has, which would lead the rescaling outside the size classes.
  if (count - 2 > 254 || !bounds.StateArray(array, count) || total - 1 >= rc.range) return false;
  __builtin_prefetch(m + Shorter(m, c));
  // The walk past the first state goes on into the next cache line: asked for now, beside the first.
  if ((array & 63) + count * kStateSize > 64) __builtin_prefetch(m + (array | 63) + 1);
  rc.range /= total;
  // The count, offset / range, is below h exactly when offset < h * range; total * range is at most the
  // range before, so the first comparison cannot overflow, and a weight is capped at the total for the
  // second (the count is below the total here, as below any larger weight).
  const uint32_t offset = rc.code - rc.low;
  if (offset >= total * rc.range) return false;
  uint32_t h = Weight(m, array);
  __builtin_prefetch(m + Child(m, array));
  if (offset < (h < total ? h : total) * rc.range) {
    found = array;
    rc.range *= h;
    lastHit_ = 2 * h > total;
    streak_ = static_cast<int32_t>(static_cast<uint32_t>(streak_) + lastHit_);
    SetWeight(m, array, h + 4);
    SetTotalFreq(m, c, total + 4);
    if (h + 4 > kMaxWeight) found = HalveWeights(c, array);
    return true;
  }
  if (lastState_ == 0) return false;
  lastHit_ = 0;
  const uint32_t k = offset / rc.range;
  for (uint32_t s = array + kStateSize, end = array + count * kStateSize; s != end; s += kStateSize) {
    const uint32_t w = Weight(m, s);
    h += w;
    if (h > k) {
      rc.Take(h - w, w);
      const uint32_t grown = static_cast<uint8_t>(w + 4);
      SetWeight(m, s, grown);
      SetTotalFreq(m, c, total + 4);
      found = s;
      if (grown > Weight(m, s - kStateSize)) {
        SwapStates(m, s, s - kStateSize);
        found = s - kStateSize;
        if (grown > kMaxWeight) found = HalveWeights(c, found);
      }
      return true;
    }
  }
  highFlag_ = kMaps.highBitFlag[Sym(m, lastState_)];
  // The next search is in the shorter context, whose record has arrived by now: its states are fetched while
  // the escape is finished. The record is read, not only fetched, so it must lie in the model.
  if (const uint32_t shorter = Shorter(m, c); bounds.Context(shorter) && StateCount(m, shorter) != 1)
    __builtin_prefetch(m + StateArray(m, shorter));
  rc.Take(h, total - h);
  maskedCount_ = static_cast<int>(count);
  found = 0;
  for (uint32_t s = array, end = array + count * kStateSize; s != end; s += kStateSize) masks_[Sym(m, s)] = 0;
  return true;
}

inline bool PpmModel::DecodeMasked(RangeDecoder& rc, const Bounds& bounds, uint32_t c, uint32_t& found) {
  uint8_t* const m = arena_.base;
  const uint32_t count = StateCount(m, c);
  const uint32_t array = StateArray(m, c);
  const int diff = static_cast<int>(count) - maskedCount_;
  if (diff <= 0 || count > 256 || !bounds.StateArray(array, count)) return false;

  EscapeCounter* e;
  uint32_t escape;
  if (count == 256) {
    e = &rootEscape_;
    escape = 1;
  } else {
    const uint32_t shorter = Shorter(m, c);
    if (!bounds.Context(shorter)) return false;
    const int column = (diff < static_cast<int>(StateCount(m, shorter)) - static_cast<int>(count)) +
                       2 * (TotalFreq(m, c) < 11 * count) + 4 * (maskedCount_ > diff) + highFlag_;
    e = &escapeCounters_[kMaps.countToEscRow[(diff - 1) & 255]][column];
    escape = e->sum >> e->rate;
    e->sum = static_cast<uint16_t>(e->sum - escape);
    escape += escape == 0;
  }

  // Which states are masked follows no pattern a branch predictor could learn, so the sum takes no branch.
  // Only the decoded symbol needs a second walk, usually a short one near the front. The open states are
  // exactly `diff` many: an escape masks the symbols of a longer context, which its shorter one all holds.
  const uint8_t* const first = m + array;
  const uint8_t* const end = first + count * kStateSize;
  uint32_t h = 0;
  const uint8_t* p = first;
  if (count & 1) {
    h = p[1] & masks_[p[0]];
    p += kStateSize;
  }
  for (; p != end; p += 2 * kStateSize) h += (p[1] & masks_[p[0]]) + (p[kStateSize + 1] & masks_[p[kStateSize]]);

  const uint32_t total = h + escape;
  if (total - 1 >= rc.range) return false;
  rc.range /= total;
  const uint32_t offset = rc.code - rc.low;
  if (offset >= total * rc.range) return false;
  p = first;
  if (offset < h * rc.range) {
    const uint32_t k = offset / rc.range;
    // A masked state adds nothing, so the sum first exceeds the count at an unmasked one.
    uint32_t sum = p[1] & masks_[p[0]];
    while (sum <= k) {
      p += kStateSize;
      sum += p[1] & masks_[p[0]];
    }
    const uint32_t w = p[1];
    rc.Take(sum - w, w);
    if (e->rate < 7 && --e->countdown == 0) {
      e->sum = static_cast<uint16_t>(e->sum * 2);
      e->countdown = static_cast<uint8_t>(3 << e->rate);
      e->rate++;
    }
    found = static_cast<uint32_t>(p - m);
    const uint32_t grown = static_cast<uint8_t>(w + 4);
    SetWeight(m, found, grown);
    SetTotalFreq(m, c, TotalFreq(m, c) + 4);
    if (grown > kMaxWeight) found = HalveWeights(c, found);
    // The symbol is found: the next byte starts with every symbol open again.
    OpenMasks();
    streak_ = streakStart_;
  } else {
    found = 0;
    rc.Take(h, total - h);
    for (; p != end; p += kStateSize) masks_[p[0]] = 0;
    e->sum = static_cast<uint16_t>(e->sum + total);
    maskedCount_ = static_cast<int>(count);
  }
  return true;
}

uint32_t PpmModel::HalveWeights(uint32_t c, uint32_t found) {
  uint8_t* const m = arena_.base;
  const uint32_t array = StateArray(m, c);
  const uint32_t oldCount = StateCount(m, c);
  for (uint32_t s = found; s != array; s -= kStateSize) SwapStates(m, s, s - kStateSize);

  SetWeight(m, array, Weight(m, array) + 4);
  uint32_t total = TotalFreq(m, c) + 4;
  int escape = static_cast<int>(static_cast<uint16_t>(total)) - static_cast<int>(Weight(m, array));
  // Contexts below the deepest order keep their weights from dropping to 0 by rounding up.
  const uint32_t adder = fallDepth_ != 0;
  SetWeight(m, array, (Weight(m, array) + adder) >> 1);
  total = Weight(m, array);
  for (uint32_t i = 1, s = array + kStateSize; i < oldCount; i++, s += kStateSize) {
    escape -= static_cast<int>(Weight(m, s));
    const uint32_t w = (Weight(m, s) + adder) >> 1;
    SetWeight(m, s, w);
    total += w;
    if (w > Weight(m, s - kStateSize)) {
      // Stable insertion keeps the states in descending order of weight.
      const State moving = LoadState(m, s);
      uint32_t to = s;
      do {
        memcpy(m + to, m + to - kStateSize, kStateSize);
        to -= kStateSize;
      } while (to != array && w > Weight(m, to - kStateSize));
      StoreState(m, to, moving);
    }
  }

  uint32_t newCount = oldCount;
  uint32_t last = array + (oldCount - 1) * kStateSize;
  if (Weight(m, last) == 0) {
    uint32_t zeros = 0;
    do {
      zeros++;
      last -= kStateSize;
    } while (zeros < oldCount - 1 && Weight(m, last) == 0);
    escape += static_cast<int>(zeros);
    newCount = oldCount - zeros;
    SetStateCount(m, c, newCount);
    if (newCount == 1) {
      State only = LoadState(m, array);
      do {
        only.weight = static_cast<uint8_t>(only.weight - (only.weight >> 1));
        escape >>= 1;
      } while (escape > 1);
      arena_.ReleaseUnits(array, (oldCount + 1) >> 1);
      StoreState(m, SingleState(c), only);
      return SingleState(c);
    }
  }
  escape -= escape >> 1;
  SetTotalFreq(m, c, total + static_cast<uint32_t>(escape));
  const uint32_t oldUnits = (oldCount + 1) >> 1;
  const uint32_t newUnits = (newCount + 1) >> 1;
  if (oldUnits != newUnits) SetStateArray(m, c, arena_.ShrinkBlock(array, oldUnits, newUnits));
  return StateArray(m, c);
}

void PpmModel::LearnSymbol(const Bounds& bounds, UpdateOrder order) {
  uint8_t* const m = arena_.base;
  const uint32_t found = lastState_;
  State fs = LoadState(m, found);
  const uint32_t cur = current_;
  uint32_t shorterState = 0;
  {
    const uint32_t shorter = Shorter(m, cur);
    if (fs.weight < kMaxWeight / 4 && shorter != 0) {
      if (!bounds.Context(shorter)) goto restart;
      const uint32_t count = StateCount(m, shorter);
      if (count != 1) {
        const uint32_t array = StateArray(m, shorter);
        if (!bounds.StateArray(array, count)) goto restart;
        uint32_t q = array;
        if (Sym(m, q) != fs.sym) {
          q = FindState(m, array, count, fs.sym);
          if (q == 0) goto restart;
          if (Weight(m, q) >= Weight(m, q - kStateSize)) {
            SwapStates(m, q, q - kStateSize);
            q -= kStateSize;
          }
        }
        // Its successor usually becomes the next context: fetched while this update goes on.
        PrefetchRecord(m, Child(m, q));
        const uint32_t w = Weight(m, q);
        if (w < kMaxWeight - 9) {
          SetWeight(m, q, w + 2);
          SetTotalFreq(m, shorter, TotalFreq(m, shorter) + 2);
        }
        shorterState = q;
      } else {
        shorterState = SingleState(shorter);
        PrefetchRecord(m, Child(m, shorterState));
        const uint32_t w = Weight(m, shorterState);
        if (w < 32) SetWeight(m, shorterState, w + 1);
      }
    }
  }

  if (fallDepth_ == 0) {
    const uint32_t grown = GrowBranch(true, shorterState, bounds);
    current_ = deepest_ = grown;
    SetChild(m, found, grown);
    if (grown == 0) goto restart;
    return;
  }

  {
    uint32_t textTop = arena_.textTop;
    m[textTop++] = fs.sym;
    arena_.textTop = textTop;
    uint32_t successor = textTop;
    if (textTop >= arena_.unitsFloor) goto restart;

    bool branchAfterStates = false;
    if (fs.child != 0) {
      if (fs.child <= textTop) {
        if (order == UpdateOrder::Overlapped && fallDepth_ > 1 && deepest_ != cur &&
            arena_.highFree - arena_.lowFree >= kGapForBoth) {
          branchAfterStates = true;
          // Without the shorter context's state at hand the branch starts by searching that context's states:
          // they come meanwhile too.
          if (const uint32_t shorter = Shorter(m, cur); shorterState == 0 && bounds.Context(shorter) &&
                                                        StateCount(m, shorter) != 1)
            __builtin_prefetch(m + StateArray(m, shorter));
        } else {
          fs.child = GrowBranch(false, shorterState, Bounds(arena_));
          if (fs.child == 0) goto restart;
        }
      }
      if (--fallDepth_ == 0) {
        successor = fs.child;
        arena_.textTop -= deepest_ != cur;
      }
    } else {
      SetChild(m, found, successor);
      fs.child = cur;
    }

    // The text has grown by the symbol.
    const Bounds longer(arena_);
    const uint32_t ns = StateCount(m, cur);
    const uint32_t s0 = TotalFreq(m, cur) - ns - (fs.weight - 1u);
    const uint32_t escInit = static_cast<uint32_t>(escInit_);
    int steps = 0;
    for (uint32_t x = deepest_; x != cur; x = Shorter(m, x)) {
      // The chain from the deepest context down to the current one is at most the maximum order long.
      if (!longer.Context(x) || ++steps > kMaxOrder) goto restart;
      const uint32_t n1 = StateCount(m, x);
      // A context that lacks the symbol holds 1 to 255 states; other counts would leave the size classes.
      if (n1 - 1 >= 255) goto restart;
      uint32_t array;
      uint32_t total;
      if (n1 != 1) {
        array = StateArray(m, x);
        if ((n1 & 1) == 0) {
          if (!longer.StateArray(array, n1)) goto restart;
          array = arena_.GrowBlock(array, n1 >> 1);
          if (array == 0) goto restart;
          SetStateArray(m, x, array);
        }
        if (!longer.StateArray(array, n1 + 1)) goto restart;
        total = TotalFreq(m, x);
        total += (2 * n1 < ns) + 2 * ((4 * n1 <= ns) & (total <= 8 * n1));
      } else {
        array = arena_.TakeUnits(1);
        if (array == 0) goto restart;
        State only = LoadState(m, SingleState(x));
        only.weight = only.weight < kMaxWeight / 4 - 1 ? static_cast<uint8_t>(only.weight * 2)
                                                       : static_cast<uint8_t>(kMaxWeight - 4);
        StoreState(m, array, only);
        SetStateArray(m, x, array);
        total = only.weight + escInit + (ns > 3);
      }
      total &= 0xFFFF;
      uint32_t cf = 2 * fs.weight * (total + 6);
      const uint32_t sf = s0 + total;
      if (cf < 6 * sf) {
        cf = 1 + (cf > sf) + (cf >= 4 * sf);
        total += 3;
      } else {
        cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
        total += cf;
      }
      SetTotalFreq(m, x, total);
      StoreState(m, array + n1 * kStateSize, {fs.sym, static_cast<uint8_t>(cf), successor});
      SetStateCount(m, x, n1 + 1);
    }
    if (branchAfterStates) {
      fs.child = GrowBranch(false, shorterState, Bounds(arena_));
      if (fs.child == 0) goto restart;
    }
    current_ = deepest_ = fs.child;
    return;
  }

restart:
  RestartModel();
}

uint32_t PpmModel::GrowBranch(bool skip, uint32_t shorterState, const Bounds& bounds) {
  uint8_t* const m = arena_.base;
  const uint32_t found = lastState_;
  const uint32_t upBranch = Child(m, found);
  const uint32_t sym = Sym(m, found);
  uint32_t c = current_;
  uint32_t stack[kMaxOrder];
  int depth = 0;
  uint32_t s;

  if (!skip) {
    stack[depth++] = found;
    if (Shorter(m, c) == 0) goto spread;
  }
  if (shorterState != 0) {
    c = Shorter(m, c);
    s = shorterState;
    goto check;
  }
  do {
    c = Shorter(m, c);
    if (!bounds.Context(c)) return 0;
    if (StateCount(m, c) != 1) {
      const uint32_t array = StateArray(m, c);
      const uint32_t count = StateCount(m, c);
      if (!bounds.StateArray(array, count)) return 0;
      s = FindState(m, array, count, sym);
      if (s == 0) return 0;
    } else {
      s = SingleState(c);
    }
  check:
    if (Child(m, s) != upBranch) {
      c = Child(m, s);
      break;
    }
    if (depth == kMaxOrder) return 0;
    stack[depth++] = s;
  } while (Shorter(m, c) != 0);

spread:
  if (depth == 0) return c;
  {
    // The branch continues with the symbol that followed in the text.
    if (upBranch >= bounds.floor || c > arena_.memEnd) return 0;
    const uint8_t upSym = m[upBranch];
    const uint32_t upChild = upBranch + 1;
    uint32_t weight;
    if (StateCount(m, c) != 1) {
      if (c < bounds.floor) return 0;
      const uint32_t array = StateArray(m, c);
      const uint32_t count = StateCount(m, c);
      if (!bounds.StateArray(array, count)) return 0;
      const uint32_t t = FindState(m, array, count, upSym);
      if (t == 0) return 0;
      const uint32_t cf = Weight(m, t) - 1;
      const uint32_t s0 = TotalFreq(m, c) - count - cf;
      if (2 * cf <= s0) {
        weight = 1 + (5 * cf > s0);
      } else {
        if (s0 == 0) return 0;
        weight = 1 + (2 * cf + 3 * s0 - 1) / (2 * s0);
      }
    } else {
      weight = Weight(m, SingleState(c));
    }
    const State spread = {upSym, static_cast<uint8_t>(weight), upChild};
    do {
      const uint32_t next = arena_.TakeContextUnit();
      if (next == 0) return 0;
      SetStateCount(m, next, 1);
      StoreState(m, SingleState(next), spread);
      SetShorter(m, next, c);
      SetChild(m, stack[--depth], next);
      c = next;
    } while (depth != 0);
  }
  return c;
}
