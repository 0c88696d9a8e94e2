// The PPM side of the decoder: the order-N context model (PPMd variant H) that decodes a PPM block byte by
// byte, with its memory and its range decoder. The decoder must follow the encoder's model bit for bit, so
// every count, threshold and order of states in ppm_model.cpp is part of the format.
//
// The model outlives PPM blocks: a block header without a new model, and the next file of a solid archive,
// continue with the same memory and statistics.
#pragma once

#include <stdint.h>

#include "unpack/ppm_arena.h"
#include "unpack/range_decoder.h"

struct PackedInput;

class PpmModel {
 public:
  // Constructed empty: no memory, so a block header that continues a model is refused.
  PpmModel() = default;
  PpmModel(const PpmModel&) = delete;
  PpmModel& operator=(const PpmModel&) = delete;

  // Reads a PPM block header from the input (its first byte is the one with the top bit set) and starts the
  // range decoder. A header with bit 0x40 sets the LZ decoder's `escapeByte`. False when the block cannot be
  // decoded: no model memory to continue with, or order 1 (which also frees the memory).
  bool StartBlock(PackedInput& input, int& escapeByte);
  // The next decoded byte 0..255, or -1 when the data is damaged.
  int NextByte();
  // After a data error: a 1 MiB model of order 2, so that a later block continuing the model stays harmless.
  void ResetAfterError();

  // For tests: the allocator, the maximum order and the context the next byte is decoded in.
  const PpmArena& Arena() const { return arena_; }
  int OrderLimit() const { return orderLimit_; }
  uint32_t CurrentContext() const { return current_; }

 private:
  // The tests' encoder drives this model's state to produce streams for it.
  friend class PpmTestEncoder;

  struct EscapeCounter {
    uint16_t sum;
    uint8_t rate;
    uint8_t countdown;
  };

  void StartModel(int order);
  void RestartModel();
  void ClearMasks();
  bool DecodeSingle(uint32_t context);
  bool DecodeMany(uint32_t context);
  bool DecodeMasked(uint32_t context);
  void HalveWeights(uint32_t context);
  void LearnSymbol();
  uint32_t GrowBranch(bool skip, uint32_t shorterState);
  // A context reference read from model memory that may be followed: inside the units area.
  bool IsContext(uint32_t context) const {
    return context > arena_.textTop && context <= arena_.memEnd;
  }
  // A state array of `count` states that lies wholly inside the block.
  bool IsStateArray(uint32_t array, uint32_t count) const {
    return array > arena_.textTop && array <= arena_.memEnd &&
           count * 6 <= arena_.AllocatedBytes() - array;
  }

  PpmArena arena_;
  RangeDecoder rc_;

  uint32_t current_ = 0;
  uint32_t deepest_ = 0;
  uint32_t lastState_ = 0;  // 0 after an escape
  int maskedCount_ = 0;
  int escInit_ = 0;
  int fallDepth_ = 0;
  int orderLimit_ = 0;
  int streak_ = 0;
  int streakStart_ = 0;
  uint8_t maskStamp_ = 0;
  uint8_t lastHit_ = 0;
  uint8_t highFlag_ = 0;
  uint8_t masks_[256] = {};
  uint16_t binaryProb_[128][64] = {};
  EscapeCounter escapeCounters_[25][16] = {};
  EscapeCounter rootEscape_ = {};
};
