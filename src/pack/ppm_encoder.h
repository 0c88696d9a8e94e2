// The range coder and model side of PPM blocks: it runs a PpmModel of its own and codes each byte with the
// interval that model gives it, then updates the model exactly as the decoder does after finding that byte,
// so that both run out of memory and restart at the same moment. The block protocol around it (headers,
// escape codes, where a block ends) is PpmBlockWriter's.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "unpack/ppm_model.h"

class PpmEncoder {
 public:
  // A block header that starts a new model: flags (order code, bit 0x20, optional 0x40) and memory byte;
  // the model gets memoryByte + 1 MiB. Orders 2 to 16, then 19, 22 ... 64.
  void StartNewModel(int order, int memoryByte, int escapeByte = -1);
  // A block header that continues the model with a fresh range coder (the previous block must be finished).
  void ContinueModel(int escapeByte = -1);

  void Encode(uint8_t symbol);
  // Flushes the range coder: the block's last bytes. The decoder has then read exactly up to here.
  void Finish();

  // The whole state of model, memory and coder, to try a piece and take it back when it does not pay.
  struct Snapshot;
  void Save(Snapshot& snapshot);
  void Restore(Snapshot& snapshot);

  // Whether an order can be written in a block header.
  static bool OrderFits(int order) {
    return (order >= 2 && order <= 16) || (order > 16 && order <= 64 && (order - 16) % 3 == 0);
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
  void Swap(uint32_t a, uint32_t b);

  void EncodeSingle(uint32_t c, uint8_t symbol);
  void EncodeMany(uint32_t c, uint8_t symbol);
  void EncodeMasked(uint32_t c, uint8_t symbol);
  template <typename Copy>
  void VisitState(Snapshot& snapshot, Copy copy);

  PpmModel model_;
  uint32_t low_ = 0;
  uint32_t range_ = 0;
};

struct PpmEncoder::Snapshot {
  // A mirror of the memory block, the parts in use copied at their own offsets: the text below textTop and the
  // units area outside the untouched middle. The rest is never read before it is written. Allocated once and
  // kept, so that a trial copies into pages already there instead of fresh ones.
  std::unique_ptr<uint8_t[]> memory;
  size_t memorySize = 0;
  uint32_t textTop = 0, unitsFloor = 0, lowFree = 0, highFree = 0;
  uint32_t sizeLists[PpmArena::kClassCount] = {};
  uint8_t mergeCountdown = 0;

  uint32_t current = 0, deepest = 0, lastState = 0;
  int maskedCount = 0, escInit = 0, fallDepth = 0, orderLimit = 0, streak = 0, streakStart = 0;
  uint8_t lastHit = 0, highFlag = 0;
  uint8_t masks[256] = {};
  uint16_t binaryProb[128][64] = {};
  uint8_t escapeCounters[25 * 16 * 4] = {};
  uint8_t rootEscape[4] = {};

  uint32_t low = 0, range = 0;
  size_t outSize = 0;
  int restarts = 0;
  bool valid = false;
};
