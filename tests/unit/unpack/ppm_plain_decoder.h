// The plain twin of PpmModel::NextByte, for the tests only: it decodes each byte step by step as the format
// describes it, with a division for every count, a collected list of the open states after an escape and no
// shortcut for bytes found in the deepest context, and shares only the model update (LearnSymbol and the
// rescaling) with the model it drives, asking it for the update in its plain order. Decoding the same stream
// with it and with the model's own fast paths must give the same bytes, the same failures and the same model
// memory.
#pragma once

#include <stdint.h>

#include <vector>

#include "unpack/bit_reader.h"
#include "unpack/ppm_model.h"

// Decodes one byte per NextByte call by narrowing the driven model's range coder and adapting its
// statistics in place. A context with one state goes to DecodeSingle, one with more to DecodeMany;
// either finds a state or escapes, and escapes lead through shorter contexts to DecodeMasked.
// These steps talk through lastState_, which is 0 after an escape, and through subLow_ and
// subHigh_, which NextByte hands to the coder. StartBlock must succeed before bytes are decoded,
// and -1 leaves the model partly updated.
class PpmPlainDecoder {
 public:
  explicit PpmPlainDecoder(PpmModel& model) : m_(model) {}

  bool StartBlock(PackedInput& input, int& escapeByte) { return m_.StartBlock(input, escapeByte); }

  int NextByte() {
    uint32_t c = m_.current_;
    if (!InModel(c)) return -1;
    if (Count(c) == 1) {
      DecodeSingle(c);
    } else if (!InModel(Array(c)) || !DecodeMany(c)) {
      return -1;
    }
    // The decode step has already divided rc.range, so the bounds are in those smaller units.
    RangeDecoder& rc = m_.rc_;
    rc.Take(subLow_, subHigh_ - subLow_);
    for (int escapes = 0; m_.lastState_ == 0;) {
      rc.Normalise();
      // A shorter context with exactly maskedCount_ states offers nothing new after the escape and
      // is passed over. The count of steps runs across the whole byte, so a cycle of Shorter links
      // still ends in -1.
      do {
        m_.fallDepth_++;
        c = Shorter(c);
        m_.current_ = c;
        if (!InModel(c) || ++escapes > 64) return -1;
      } while (Count(c) == static_cast<uint32_t>(m_.maskedCount_));
      if (!DecodeMasked(c)) return -1;
      rc.Take(subLow_, subHigh_ - subLow_);
    }
    // The child can be followed directly only when fallDepth_ is 0 and the link lies above
    // textTop; otherwise LearnSymbol has to update the model.
    const uint32_t found = m_.lastState_;
    const int sym = Sym(found);
    const uint32_t child = PpmLoad32(Mem() + found + 2);
    if (m_.fallDepth_ == 0 && child > m_.arena_.textTop) {
      m_.current_ = m_.deepest_ = child;
    } else {
      m_.LearnSymbol(PpmModel::Bounds(m_.arena_), PpmModel::UpdateOrder::InOrder);
    }
    rc.Normalise();
    return sym;
  }

 private:
  uint8_t* Mem() { return m_.arena_.base; }
  bool InModel(uint32_t c) { return c > m_.arena_.textTop && c <= m_.arena_.memEnd; }
  // A context holds its state count at 0, total at 2, state array at 4 and shorter context at 8.
  // With a single state, that state lies inline at offset 2 instead. A state takes 6 bytes:
  // symbol, weight, then the child link.
  uint32_t Count(uint32_t c) { return PpmLoad16(Mem() + c); }
  uint32_t Total(uint32_t c) { return PpmLoad16(Mem() + c + 2); }
  void SetTotal(uint32_t c, uint32_t v) { PpmStore16(Mem() + c + 2, v); }
  uint32_t Array(uint32_t c) { return PpmLoad32(Mem() + c + 4); }
  uint32_t Shorter(uint32_t c) { return PpmLoad32(Mem() + c + 8); }
  uint8_t Sym(uint32_t s) { return Mem()[s]; }
  uint8_t& Weight(uint32_t s) { return Mem()[s + 1]; }
  static uint32_t HighBit(uint32_t sym) { return sym < 0x40 ? 0 : 0x08; }
  static uint32_t BinIndex(uint32_t n) { return n == 0 ? 0 : n == 1 ? 2 : n <= 10 ? 4 : 6; }
  // Rows widen as n grows: 0 to 3 keep their own row, 4 and 5 share row 4, 6 to 8 row 5, and 9 to
  // 12 row 6.
  static int EscapeRow(int n) {
    if (n < 3) return n;
    int row = 3;
    for (int left = 1, v = 3; n > 3; n--) {
      if (--left == 0) left = ++v - 2;
      row = v;
    }
    return row;
  }
  // The count of the next symbol in units of a range divided by `total`; false when the range is too small.
  bool Count(uint32_t total, uint32_t& k) {
    RangeDecoder& rc = m_.rc_;
    // The second test also keeps the division by the reduced range from dividing by zero. With
    // range 1000, total 10 and an offset of 250, a unit is 100 and k is 2.
    if (total == 0 || rc.range / total == 0) return false;
    rc.range /= total;
    k = (rc.code - rc.low) / rc.range;
    return k < total;
  }
  void SwapStates(uint32_t a, uint32_t b) {
    for (uint32_t i = 0; i < 6; i++) {
      const uint8_t t = Mem()[a + i];
      Mem()[a + i] = Mem()[b + i];
      Mem()[b + i] = t;
    }
  }

  void DecodeSingle(uint32_t c) {
    const uint32_t s = c + 2;
    m_.highFlag_ = static_cast<uint8_t>(HighBit(Sym(m_.lastState_)));
    // Each term fills separate bits of j: lastHit_ bit 0, BinIndex bits 1 and 2, highFlag_ bit 3,
    // this state's symbol bit 4 and the top bit of streak_ bit 5, so j stays below 64.
    const uint32_t j = BinIndex(Count(Shorter(c)) - 1) + m_.lastHit_ + m_.highFlag_ + 2 * HighBit(Sym(s)) +
                       ((m_.streak_ >> 26) & 0x20);
    uint16_t& p = m_.binaryProb_[Weight(s) - 1][j];
    RangeDecoder& rc = m_.rc_;
    rc.range >>= 14;
    if ((rc.code - rc.low) / rc.range < p) {
      m_.lastState_ = s;
      if (Weight(s) < 128) Weight(s)++;
      subLow_ = 0;
      subHigh_ = p;
      // Probabilities are out of 0x4000. From 8192 a hit gives 8192 + 128 - 64 = 8256, and a miss
      // gives 8128, whose top bits pick entry 7 of kEstimate, a 4.
      p = static_cast<uint16_t>(p + 128 - ((p + 32) >> 7));
      m_.lastHit_ = 1;
      m_.streak_++;
    } else {
      static const uint8_t kEstimate[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};
      subLow_ = p;
      p = static_cast<uint16_t>(p - ((p + 32) >> 7));
      subHigh_ = 0x4000;
      m_.escInit_ = kEstimate[p >> 10];
      m_.maskedCount_ = 1;
      m_.masks_[Sym(s)] = 0;
      m_.lastHit_ = 0;
      m_.lastState_ = 0;
    }
  }

  bool DecodeMany(uint32_t c) {
    const uint32_t array = Array(c);
    const uint32_t count = Count(c);
    const uint32_t total = Total(c);
    uint32_t k;
    if (!Count(total, k)) return false;
    uint32_t h = Weight(array);
    if (k < h) {
      subLow_ = 0;
      subHigh_ = h;
      m_.lastHit_ = 2 * h > total;
      m_.streak_ += m_.lastHit_;
      m_.lastState_ = array;
      // The interval above uses the old weight, as the encoder's did. Halving beyond 124 keeps
      // weights within their byte.
      Weight(array) = static_cast<uint8_t>(h + 4);
      SetTotal(c, total + 4);
      if (h + 4 > 124) m_.lastState_ = m_.HalveWeights(c, array);
      return true;
    }
    // An escape below reads the previous symbol through lastState_, so it must still be set here.
    if (m_.lastState_ == 0) return false;
    m_.lastHit_ = 0;
    for (uint32_t i = 1, s = array + 6; i < count; i++, s += 6) {
      h += Weight(s);
      if (h <= k) continue;
      subLow_ = h - Weight(s);
      subHigh_ = h;
      m_.lastState_ = s;
      Weight(s) = static_cast<uint8_t>(Weight(s) + 4);
      SetTotal(c, total + 4);
      // A state moves up at most one place per hit: weights 10 and 8 become 10 and 12, then swap.
      // lastState_ must follow the moved state.
      if (Weight(s) > Weight(s - 6)) {
        SwapStates(s, s - 6);
        m_.lastState_ = s - 6;
        if (Weight(s - 6) > 124) m_.lastState_ = m_.HalveWeights(c, s - 6);
      }
      return true;
    }
    m_.highFlag_ = static_cast<uint8_t>(HighBit(Sym(m_.lastState_)));
    subLow_ = h;
    subHigh_ = total;
    m_.maskedCount_ = static_cast<int>(count);
    m_.lastState_ = 0;
    for (uint32_t i = 0, s = array; i < count; i++, s += 6) m_.masks_[Sym(s)] = 0;
    return true;
  }

  bool DecodeMasked(uint32_t c) {
    const uint32_t count = Count(c);
    const uint32_t array = Array(c);
    // The number of states still open, assuming the closed ones all recur in this shorter context.
    const int diff = static_cast<int>(count) - m_.maskedCount_;
    if (diff <= 0 || count > 256 || !InModel(array)) return false;
    PpmModel::EscapeCounter* e;
    uint32_t escape;
    if (count == 256) {
      e = &m_.rootEscape_;
      escape = 1;
    } else {
      const uint32_t shorter = Shorter(c);
      if (!InModel(shorter)) return false;
      const int column = (diff < static_cast<int>(Count(shorter)) - static_cast<int>(count)) +
                         2 * (Total(c) < 11 * count) + 4 * (m_.maskedCount_ > diff) + m_.highFlag_;
      e = &m_.escapeCounters_[EscapeRow(diff - 1)][column];
      escape = e->sum >> e->rate;
      // The estimate is taken out of the sum before 0 is raised to 1: sum 64 at rate 3 gives
      // escape 8 and leaves 56. An escape later adds the whole total back.
      e->sum = static_cast<uint16_t>(e->sum - escape);
      if (escape == 0) escape = 1;
    }
    std::vector<uint32_t> open;
    uint32_t h = 0;
    for (uint32_t i = 0, s = array; i < count && static_cast<int>(open.size()) < diff; i++, s += 6) {
      if (m_.masks_[Sym(s)] == 0) continue;
      open.push_back(s);
      h += Weight(s);
    }
    const uint32_t total = h + escape;
    uint32_t k;
    if (!Count(total, k)) return false;
    if (k < h) {
      uint32_t sum = 0;
      for (const uint32_t s : open) {
        sum += Weight(s);
        if (sum <= k) continue;
        subLow_ = sum - Weight(s);
        subHigh_ = sum;
        // Doubling the sum while raising the rate keeps the estimate and makes it adapt more
        // slowly; the next countdown is longer too.
        if (e->rate < 7 && --e->countdown == 0) {
          e->sum = static_cast<uint16_t>(e->sum * 2);
          e->countdown = static_cast<uint8_t>(3 << e->rate);
          e->rate++;
        }
        m_.lastState_ = s;
        Weight(s) = static_cast<uint8_t>(Weight(s) + 4);
        SetTotal(c, Total(c) + 4);
        if (Weight(s) > 124) m_.lastState_ = m_.HalveWeights(c, s);
        m_.OpenMasks();
        m_.streak_ = m_.streakStart_;
        return true;
      }
    }
    subLow_ = h;
    subHigh_ = total;
    // Symbols closed earlier stay closed, so only the open ones need marking before the next
    // shorter context.
    for (const uint32_t s : open) m_.masks_[Sym(s)] = 0;
    e->sum = static_cast<uint16_t>(e->sum + total);
    m_.maskedCount_ = static_cast<int>(count);
    return true;
  }

  // Not owned; the model must outlive this decoder.
  PpmModel& m_;
  uint32_t subLow_ = 0;
  uint32_t subHigh_ = 0;
};
