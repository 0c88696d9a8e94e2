/*
 * Codes bytes with a PPM model and a 32-bit range coder. Encode looks for the byte in the current
 * context; if it is missing there, an escape is coded and shorter contexts are tried, leaving out
 * the symbols already ruled out. A lastState_ of 0 tells Encode that a step escaped; otherwise it
 * is the found state, from which the model moves on or learns. StartNewModel or ContinueModel must
 * come before a block's first Encode, and Finish after its last. Save and Restore copy the state
 * out and back, so that a piece can be coded on trial.
 */
#include "pack/ppm_encoder.h"

#include <string.h>

#include <array>

namespace {

// The escape counter row of each count of states still open, 0..255: 0, 1, 2, then each value v from 3
// upward v - 2 times, 24 at most.
constexpr std::array<uint8_t, 256> kEscapeRow = [] {
  std::array<uint8_t, 256> row{};
  int v = 3, left = 1;
  for (int n = 0; n < 256; n++) {
    if (n < 3) {
      row[n] = static_cast<uint8_t>(n);
      continue;
    }
    row[n] = static_cast<uint8_t>(v < 24 ? v : 24);
    if (--left == 0) left = ++v - 2;
  }
  return row;
}();

// Indexed by the top four bits of a 14-bit probability after a miss in a single-state context: the
// surer the model was of its one symbol, the smaller the value left in escInit_.
constexpr uint8_t kEscapeEstimate[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

size_t BlockSizeOf(const PpmArena& a) { return a.memEnd + PpmArena::kUnitSize; }

// The parts of the memory block in use, as the arena's bounds say, each at its own offset: the text below
// textTop and the units area outside the untouched middle.
void CopyUsedParts(uint8_t* to, const uint8_t* from, const PpmArena& a) {
  auto copy = [&](uint32_t begin, size_t end) {
    if (end > begin) memcpy(to + begin, from + begin, end - begin);
  };
  copy(0, a.textTop);
  copy(a.unitsFloor, a.lowFree);
  copy(a.highFree, BlockSizeOf(a));
}

}  // namespace

void PpmEncoder::StartNewModel(int order, int memoryByte, int escapeByte) {
  // Orders above 16 go in steps of 3 so that the code fits five bits: 16 gives 15, 19 gives 16, 64
  // gives 31.
  const int code = order <= 16 ? order - 1 : (order - 16) / 3 + 15;
  out.push_back(static_cast<uint8_t>(0x80 | 0x20 | (escapeByte >= 0 ? 0x40 : 0) | code));
  out.push_back(static_cast<uint8_t>(memoryByte));
  if (escapeByte >= 0) out.push_back(static_cast<uint8_t>(escapeByte));
  model_.arena_.Start(static_cast<uint32_t>(memoryByte) + 1);
  model_.StartModel(order);
  StartCoder();
}

void PpmEncoder::ContinueModel(int escapeByte) {
  // Without bit 0x20 no memory byte follows, and the model stays as the last block left it.
  out.push_back(static_cast<uint8_t>(0x80 | (escapeByte >= 0 ? 0x40 : 0)));
  if (escapeByte >= 0) out.push_back(static_cast<uint8_t>(escapeByte));
  StartCoder();
}

void PpmEncoder::Finish() {
  for (int i = 0; i < 4; i++) {
    out.push_back(static_cast<uint8_t>(low_ >> 24));
    low_ <<= 8;
  }
}

void PpmEncoder::Swap(uint32_t a, uint32_t b) {
  uint8_t t[6];
  memcpy(t, Mem() + a, 6);
  memcpy(Mem() + a, Mem() + b, 6);
  memcpy(Mem() + b, t, 6);
}

void PpmEncoder::Encode(uint8_t symbol) {
  PpmModel& m = model_;
  uint32_t c = m.current_;
  if (Count(c) == 1) {
    EncodeSingle(c, symbol);
  } else {
    EncodeMany(c, symbol);
  }
  while (m.lastState_ == 0) {
    Normalise();
    // A shorter context holds the longer one's symbols too, so an equal count means it has nothing
    // new. It is passed without coding an escape; EncodeMasked would otherwise index kEscapeRow at
    // -1.
    do {
      m.fallDepth_++;
      c = Shorter(c);
      m.current_ = c;
    } while (Count(c) == static_cast<uint32_t>(m.maskedCount_));
    EncodeMasked(c, symbol);
  }
  const uint32_t found = m.lastState_;
  const uint32_t child = PpmLoad32(Mem() + found + 2);
  // The byte was found without an escape and its successor lies above the text, so it is a context
  // and not a text position: the model moves there with nothing to learn.
  if (m.fallDepth_ == 0 && child > m.arena_.textTop) {
    m.current_ = m.deepest_ = child;
  } else {
    const uint32_t textTop = m.arena_.textTop;
    m.LearnSymbol(PpmModel::Bounds(m.arena_));
    if (m.arena_.textTop < textTop) restarts++;
  }
  Normalise();
}

void PpmEncoder::EncodeSingle(uint32_t c, uint8_t symbol) {
  PpmModel& m = model_;
  static const uint8_t binIndex[4] = {0, 2, 4, 6};
  // A single state sits inside the context, in the bytes that hold Total and Array in larger ones.
  const uint32_t s = c + 2;
  // lastState_ still names the previous byte's state here, so this must run before it is set
  // below.
  m.highFlag_ = static_cast<uint8_t>(HighBit(Sym(m.lastState_)));
  const uint32_t n = Count(Shorter(c)) - 1;
  const uint32_t bin = binIndex[n == 0 ? 0 : n == 1 ? 1 : n <= 10 ? 2 : 3];
  // The column's parts use separate bits and stay below 64: bin 4, a last hit (1), highFlag_ 8, a
  // symbol from 0x40 up (16) and a streak_ not below zero give 29. A negative streak_ adds 32.
  uint16_t& p = m.binaryProb_[Weight(s) - 1]
                             [bin + m.lastHit_ + m.highFlag_ + 2 * HighBit(Sym(s)) + ((m.streak_ >> 26) & 0x20)];
  const uint32_t prob = p;
  // Normalise returns only with range_ at least 1 << 15, so at least 2 is left after the shift.
  range_ >>= 14;
  if (Sym(s) == symbol) {
    m.lastState_ = s;
    // The cap keeps Weight(s) - 1 within the 128 rows of binaryProb_.
    if (Weight(s) < 128) Weight(s)++;
    Code(0, prob);
    // Moves the probability about 1/128 of the way towards 0x4000; a miss moves it as far towards
    // 0. From 8192 a hit gives 8256, a miss 8128.
    p = static_cast<uint16_t>(prob + 128 - ((prob + 32) >> 7));
    m.lastHit_ = 1;
    m.streak_++;
  } else {
    Code(prob, 0x4000);
    p = static_cast<uint16_t>(prob - ((prob + 32) >> 7));
    m.escInit_ = kEscapeEstimate[p >> 10];
    m.maskedCount_ = 1;
    m.masks_[Sym(s)] = 0;
    m.lastHit_ = 0;
    m.lastState_ = 0;
  }
}

void PpmEncoder::EncodeMany(uint32_t c, uint8_t symbol) {
  PpmModel& m = model_;
  const uint32_t array = Array(c);
  const uint32_t count = Count(c);
  const uint32_t total = Total(c);
  range_ /= total;
  uint32_t h = Weight(array);
  if (Sym(array) == symbol) {
    m.lastHit_ = 2 * h > total;
    m.streak_ += m.lastHit_;
    m.lastState_ = array;
    Weight(array) = static_cast<uint8_t>(h + 4);
    SetTotal(c, total + 4);
    // Halving may move the state, so its returned place is kept. The interval coded next still
    // uses the old h, matching the old total that range_ was divided by.
    if (h + 4 > 124) m.lastState_ = m.HalveWeights(c, m.lastState_);
    Code(0, h);
    return;
  }
  m.lastHit_ = 0;
  for (uint32_t i = 1, s = array + 6; i < count; i++, s += 6) {
    const uint32_t w = Weight(s);
    h += w;
    if (Sym(s) == symbol) {
      Code(h - w, h);
      Weight(s) = static_cast<uint8_t>(w + 4);
      SetTotal(c, total + 4);
      m.lastState_ = s;
      // Only a state that overtakes its neighbour needs the limit check: one that does not weighs
      // no more than a neighbour already within 124.
      if (Weight(s) > Weight(s - 6)) {
        Swap(s, s - 6);
        m.lastState_ = s - 6;
        if (Weight(m.lastState_) > 124) m.lastState_ = m.HalveWeights(c, m.lastState_);
      }
      return;
    }
  }
  m.highFlag_ = static_cast<uint8_t>(HighBit(Sym(m.lastState_)));
  // The escape's share is what total holds beyond the sum of the weights.
  Code(h, total);
  m.maskedCount_ = static_cast<int>(count);
  m.lastState_ = 0;
  for (uint32_t i = 0, s = array; i < count; i++, s += 6) m.masks_[Sym(s)] = 0;
}

void PpmEncoder::EncodeMasked(uint32_t c, uint8_t symbol) {
  PpmModel& m = model_;
  const uint32_t count = Count(c);
  const uint32_t array = Array(c);
  const int diff = static_cast<int>(count) - m.maskedCount_;
  PpmModel::EscapeCounter* e;
  uint32_t escape;
  if (count == 256) {
    e = &m.rootEscape_;
    escape = 1;
  } else {
    const int column = (diff < static_cast<int>(Count(Shorter(c))) - static_cast<int>(count)) +
                       2 * (Total(c) < 11 * count) + 4 * (m.maskedCount_ > diff) + m.highFlag_;
    e = &m.escapeCounters_[kEscapeRow[diff - 1]][column];
    escape = e->sum >> e->rate;
    // The estimate is taken out of the sum before the outcome is known; an escape puts total back
    // in. With sum 80 and rate 3, escape is 10 and 70 stays.
    e->sum = static_cast<uint16_t>(e->sum - escape);
    escape += escape == 0;
  }
  // The open states in stored order, and where the symbol is among them.
  uint32_t h = 0;
  uint32_t symbolLow = 0, symbolState = 0;
  int collected = 0;
  uint32_t open[256];
  // Stops by count, not by the array's end, so exactly diff states must be unmasked: the masked
  // symbols all have to be in this context.
  for (uint32_t s = array; collected < diff; s += 6) {
    if (m.masks_[Sym(s)] == 0) continue;
    open[collected++] = s;
    if (Sym(s) == symbol) {
      symbolLow = h;
      symbolState = s;
    }
    h += Weight(s);
  }
  const uint32_t total = h + escape;
  range_ /= total;
  if (symbolState != 0) {
    const uint32_t s = symbolState;
    Code(symbolLow, symbolLow + Weight(s));
    // The rate grows as hits add up, so the estimate adapts more slowly. Doubling the sum keeps
    // its level: 70 >> 3 and 140 >> 4 are both 8.
    if (e->rate < 7 && --e->countdown == 0) {
      e->sum = static_cast<uint16_t>(e->sum * 2);
      e->countdown = static_cast<uint8_t>(3 << e->rate);
      e->rate++;
    }
    m.lastState_ = s;
    Weight(s) = static_cast<uint8_t>(Weight(s) + 4);
    SetTotal(c, Total(c) + 4);
    if (Weight(s) > 124) m.lastState_ = m.HalveWeights(c, s);
    m.OpenMasks();
    m.streak_ = m.streakStart_;
    return;
  }
  Code(h, total);
  // Only the states just collected need masking, the others were masked by longer contexts.
  // lastState_ stays 0, which sends Encode on to a shorter one.
  for (int i = 0; i < collected; i++) m.masks_[Sym(open[i])] = 0;
  e->sum = static_cast<uint16_t>(e->sum + total);
  m.maskedCount_ = static_cast<int>(count);
}

// Hands each field of model, memory lists and coder to `copy` together with its place in the snapshot.
template <typename Copy>
void PpmEncoder::VisitState(Snapshot& s, Copy copy) {
  // Save and Restore share this one list, so a field added to the model or coder has to be added
  // here and in Snapshot to survive a trial.
  PpmArena& a = model_.arena_;
  copy(s.textTop, a.textTop);
  copy(s.unitsFloor, a.unitsFloor);
  copy(s.lowFree, a.lowFree);
  copy(s.highFree, a.highFree);
  copy(s.sizeLists, a.sizeLists);
  copy(s.mergeCountdown, a.mergeCountdown);
  PpmModel& m = model_;
  copy(s.current, m.current_);
  copy(s.deepest, m.deepest_);
  copy(s.lastState, m.lastState_);
  copy(s.maskedCount, m.maskedCount_);
  copy(s.escInit, m.escInit_);
  copy(s.fallDepth, m.fallDepth_);
  copy(s.orderLimit, m.orderLimit_);
  copy(s.streak, m.streak_);
  copy(s.streakStart, m.streakStart_);
  copy(s.lastHit, m.lastHit_);
  copy(s.highFlag, m.highFlag_);
  copy(s.masks, m.masks_);
  copy(s.binaryProb, m.binaryProb_);
  copy(s.escapeCounters, m.escapeCounters_);
  copy(s.rootEscape, m.rootEscape_);
  copy(s.low, low_);
  copy(s.range, range_);
  copy(s.restarts, restarts);
}

void PpmEncoder::Save(Snapshot& s) {
  VisitState(s, [](auto& saved, const auto& live) {
    static_assert(sizeof saved == sizeof live);
    memcpy(&saved, &live, sizeof live);
  });
  const PpmArena& a = model_.arena_;
  if (s.memorySize != BlockSizeOf(a)) {
    s.memorySize = BlockSizeOf(a);
    s.memory.reset(new uint8_t[s.memorySize]);
  }
  CopyUsedParts(s.memory.get(), a.base, a);
  s.outSize = out.size();
  s.valid = true;
}

void PpmEncoder::Restore(Snapshot& s) {
  VisitState(s, [](const auto& saved, auto& live) { memcpy(&live, &saved, sizeof live); });
  // The memory block is the one saved from (a snapshot never spans a new model), and its bounds are the saved
  // ones again.
  PpmArena& a = model_.arena_;
  CopyUsedParts(a.base, s.memory.get(), a);
  // Drops what was coded since Save, provided that no bytes were taken out of out in between.
  out.resize(s.outSize);
}
