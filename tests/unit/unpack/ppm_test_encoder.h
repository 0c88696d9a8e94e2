// An encoder for PPM blocks, for the tests only: it runs a PpmModel of its own and codes each symbol with the
// interval that model gives it, updating the model exactly as the decoder does after finding the symbol. It
// lets the tests make streams of any length, which real archives of a useful size could not provide, so that
// model restarts, merging of free memory and block headers can be decoded and compared with their input.
#pragma once

#include <stdint.h>
#include <string.h>

#include <vector>

#include "unpack/ppm_model.h"

class PpmTestEncoder {
 public:
  // A block header that starts a new model: flags (order code, bit 0x20, optional 0x40) and memory byte.
  void StartNewModel(int order, int memoryByte, int escapeByte = -1) {
    const int code = order <= 16 ? order - 1 : (order - 16) / 3 + 15;
    out.push_back(static_cast<uint8_t>(0x80 | 0x20 | (escapeByte >= 0 ? 0x40 : 0) | code));
    out.push_back(static_cast<uint8_t>(memoryByte));
    if (escapeByte >= 0) out.push_back(static_cast<uint8_t>(escapeByte));
    model_.arena_.Start(static_cast<uint32_t>(memoryByte) + 1);
    model_.StartModel(order);
    StartCoder();
  }
  // A block header that continues the model with a fresh range coder (the previous block must be finished).
  void ContinueModel(int escapeByte = -1) {
    out.push_back(static_cast<uint8_t>(0x80 | (escapeByte >= 0 ? 0x40 : 0)));
    if (escapeByte >= 0) out.push_back(static_cast<uint8_t>(escapeByte));
    StartCoder();
  }

  void Encode(uint8_t symbol);
  // Flushes the range coder: the block's last bytes.
  void Finish() {
    for (int i = 0; i < 4; i++) {
      out.push_back(static_cast<uint8_t>(low_ >> 24));
      low_ <<= 8;
    }
  }

  // How often the model ran out of memory and started again from its root.
  int restarts = 0;
  std::vector<uint8_t> out;

 private:
  static constexpr uint32_t kTop = 1u << 24;
  static constexpr uint32_t kBot = 1u << 15;

  void StartCoder() {
    low_ = 0;
    range_ = 0xFFFFFFFF;
  }
  void Code(uint32_t subLow, uint32_t subHigh) {
    low_ += range_ * subLow;
    range_ *= subHigh - subLow;
  }
  void Normalise() {
    for (;;) {
      if ((low_ ^ (low_ + range_)) >= kTop) {
        if (range_ >= kBot) return;
        range_ = (0u - low_) & (kBot - 1);
      }
      out.push_back(static_cast<uint8_t>(low_ >> 24));
      range_ <<= 8;
      low_ <<= 8;
    }
  }

  uint8_t* Mem() { return model_.arena_.base; }
  uint32_t Count(uint32_t c) { return PpmLoad16(Mem() + c); }
  uint32_t Total(uint32_t c) { return PpmLoad16(Mem() + c + 2); }
  void SetTotal(uint32_t c, uint32_t v) { PpmStore16(Mem() + c + 2, v); }
  uint32_t Array(uint32_t c) { return PpmLoad32(Mem() + c + 4); }
  uint32_t Shorter(uint32_t c) { return PpmLoad32(Mem() + c + 8); }
  uint8_t& Sym(uint32_t s) { return Mem()[s]; }
  uint8_t& Weight(uint32_t s) { return Mem()[s + 1]; }
  static uint32_t HighBit(uint32_t sym) { return sym < 0x40 ? 0 : 0x08; }
  void Swap(uint32_t a, uint32_t b) {
    uint8_t t[6];
    memcpy(t, Mem() + a, 6);
    memcpy(Mem() + a, Mem() + b, 6);
    memcpy(Mem() + b, t, 6);
  }

  void EncodeSingle(uint32_t c, uint8_t symbol);
  void EncodeMany(uint32_t c, uint8_t symbol);
  void EncodeMasked(uint32_t c, uint8_t symbol);

  PpmModel model_;
  uint32_t low_ = 0;
  uint32_t range_ = 0;
};

inline void PpmTestEncoder::Encode(uint8_t symbol) {
  PpmModel& m = model_;
  uint32_t c = m.current_;
  if (Count(c) == 1) {
    EncodeSingle(c, symbol);
  } else {
    EncodeMany(c, symbol);
  }
  while (m.lastState_ == 0) {
    Normalise();
    do {
      m.fallDepth_++;
      c = Shorter(c);
      m.current_ = c;
    } while (Count(c) == static_cast<uint32_t>(m.maskedCount_));
    EncodeMasked(c, symbol);
  }
  const uint32_t found = m.lastState_;
  const uint32_t child = PpmLoad32(Mem() + found + 2);
  if (m.fallDepth_ == 0 && child > m.arena_.textTop) {
    m.current_ = m.deepest_ = child;
  } else {
    const uint32_t textTop = m.arena_.textTop;
    m.LearnSymbol(PpmModel::Bounds(m.arena_));
    if (m.arena_.textTop < textTop) restarts++;
  }
  Normalise();
}

inline void PpmTestEncoder::EncodeSingle(uint32_t c, uint8_t symbol) {
  PpmModel& m = model_;
  static const uint8_t binIndex[4] = {0, 2, 4, 6};
  const uint32_t s = c + 2;
  m.highFlag_ = static_cast<uint8_t>(HighBit(Sym(m.lastState_)));
  const uint32_t n = Count(Shorter(c)) - 1;
  const uint32_t bin = binIndex[n == 0 ? 0 : n == 1 ? 1 : n <= 10 ? 2 : 3];
  uint16_t& p = m.binaryProb_[Weight(s) - 1]
                             [bin + m.lastHit_ + m.highFlag_ + 2 * HighBit(Sym(s)) + ((m.streak_ >> 26) & 0x20)];
  const uint32_t prob = p;
  range_ >>= 14;
  if (Sym(s) == symbol) {
    m.lastState_ = s;
    if (Weight(s) < 128) Weight(s)++;
    Code(0, prob);
    p = static_cast<uint16_t>(prob + 128 - ((prob + 32) >> 7));
    m.lastHit_ = 1;
    m.streak_++;
  } else {
    static const uint8_t estimate[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};
    Code(prob, 0x4000);
    p = static_cast<uint16_t>(prob - ((prob + 32) >> 7));
    m.escInit_ = estimate[p >> 10];
    m.maskedCount_ = 1;
    m.masks_[Sym(s)] = 0;
    m.lastHit_ = 0;
    m.lastState_ = 0;
  }
}

inline void PpmTestEncoder::EncodeMany(uint32_t c, uint8_t symbol) {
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
      if (Weight(s) > Weight(s - 6)) {
        Swap(s, s - 6);
        m.lastState_ = s - 6;
        if (Weight(m.lastState_) > 124) m.lastState_ = m.HalveWeights(c, m.lastState_);
      }
      return;
    }
  }
  m.highFlag_ = static_cast<uint8_t>(HighBit(Sym(m.lastState_)));
  Code(h, total);
  m.maskedCount_ = static_cast<int>(count);
  m.lastState_ = 0;
  for (uint32_t i = 0, s = array; i < count; i++, s += 6) m.masks_[Sym(s)] = 0;
}

inline void PpmTestEncoder::EncodeMasked(uint32_t c, uint8_t symbol) {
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
    int row = 0;
    for (int n = 0, left = 1, v = 3; n <= diff - 1; n++) {
      if (n < 3) {
        row = n;
        continue;
      }
      row = v;
      if (--left == 0) left = ++v - 2;
    }
    const int column = (diff < static_cast<int>(Count(Shorter(c))) - static_cast<int>(count)) +
                       2 * (Total(c) < 11 * count) + 4 * (m.maskedCount_ > diff) + m.highFlag_;
    e = &m.escapeCounters_[row][column];
    escape = e->sum >> e->rate;
    e->sum = static_cast<uint16_t>(e->sum - escape);
    escape += escape == 0;
  }
  std::vector<uint32_t> states;
  uint32_t h = 0;
  for (uint32_t s = array; static_cast<int>(states.size()) < diff; s += 6) {
    if (m.masks_[Sym(s)] != 0) {
      states.push_back(s);
      h += Weight(s);
    }
  }
  const uint32_t total = h + escape;
  range_ /= total;
  uint32_t sum = 0;
  for (uint32_t s : states) {
    sum += Weight(s);
    if (Sym(s) != symbol) continue;
    Code(sum - Weight(s), sum);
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
  for (uint32_t s : states) m.masks_[Sym(s)] = 0;
  e->sum = static_cast<uint16_t>(e->sum + total);
  m.maskedCount_ = static_cast<int>(count);
}
