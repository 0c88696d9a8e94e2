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
  // How a run of bytes ended: paused when `room` bytes are stored or the coder's reads have passed
  // `input.refillBorder` (where the LZ decoder's loop refills before the next byte), the stop byte decoded
  // (and not stored), or damaged data.
  enum class RunEnd { Paused, Stop, Damaged };
  // Decodes bytes into `out` as NextByte would, one after another, until one of the ends above, taking at
  // least one byte when `room` allows one; `stored` is the number of bytes written. The LZ decoder takes the
  // plain bytes between its control codes this way, so that the coder stays in registers from byte to byte.
  RunEnd DecodeRun(uint8_t* out, uint32_t room, int stopByte, uint32_t& stored);
  // After a data error: a 1 MiB model of order 2, so that a later block continuing the model stays harmless.
  void ResetAfterError();

  // For tests: the allocator, the maximum order and the context the next byte is decoded in.
  const PpmArena& Arena() const { return arena_; }
  int OrderLimit() const { return orderLimit_; }
  uint32_t CurrentContext() const { return current_; }

 private:
  // The packer's encoder drives this model's state to produce streams for it, and the tests' plain decoder
  // decodes with it step by step to check the fast paths below against.
  friend class PpmEncoder;
  friend class PpmPlainDecoder;

  struct EscapeCounter {
    uint16_t sum;
    uint8_t rate;
    uint8_t countdown;
  };

  // Where a reference read from model memory may lead: a context lies in (textTop, memEnd], tested with one
  // unsigned comparison, and a state array also ends inside the allocation. Fixed while the text area does
  // not move. Without memory the span is empty.
  struct Bounds {
    uint32_t floor;  // textTop + 1
    uint32_t span;   // memEnd - textTop: contexts lie in [floor, floor + span)
    uint32_t end;    // end of the allocation
    explicit Bounds(const PpmArena& a)
        : floor(a.textTop + 1), span(a.memEnd - a.textTop), end(a.memEnd + PpmArena::kUnitSize) {}
    bool Context(uint32_t c) const { return c - floor < span; }
    bool StateArray(uint32_t array, uint32_t count) const { return array - floor < span && count * 6 <= end - array; }
  };

  void StartModel(int order);
  void RestartModel();
  // Every symbol may be decoded: no escape has excluded any yet.
  void OpenMasks();
  // One byte with the coder copy `rc`: NextByte without the load and store of the coder.
  [[gnu::always_inline]] inline int DecodeSymbol(RangeDecoder& rc);
  // Each decodes in the context `c` with the coder copy `rc`: false when the data is damaged, else `found`
  // is the state of the decoded symbol, or 0 after an escape. Inlined, so that the copy stays in registers.
  [[gnu::always_inline]] inline bool DecodeBinary(RangeDecoder& rc, const Bounds& bounds, uint32_t c, uint32_t& found);
  [[gnu::always_inline]] inline bool DecodeMany(RangeDecoder& rc, const Bounds& bounds, uint32_t c, uint32_t& found);
  [[gnu::always_inline]] inline bool DecodeMasked(RangeDecoder& rc, const Bounds& bounds, uint32_t c, uint32_t& found);
  // The rest of NextByte after the first context: the escapes down to the context that holds the symbol,
  // and the update of the model.
  int EscapeAndLearn(uint32_t found, const Bounds& bounds);
  // Rescales the context `c` after its state `found` passed the largest weight; returns where that state is now.
  uint32_t HalveWeights(uint32_t c, uint32_t found);
  // How an update that both adds the symbol to longer contexts and grows a new branch orders the two. The
  // branch waits on records of shorter contexts that are still on their way from memory; Overlapped adds the
  // symbol first, meanwhile, where that leaves the model memory exactly as InOrder would: when the added
  // states do not lead to the new branch, and the free gap between the ends of the units area holds all that
  // both may take, so that their allocations, from opposite ends, cannot meet. The tests' plain decoder
  // updates InOrder to check the other against it.
  enum class UpdateOrder { InOrder, Overlapped };
  // Both take the bounds of the text area as it is when they are called.
  void LearnSymbol(const Bounds& bounds, UpdateOrder order = UpdateOrder::Overlapped);
  uint32_t GrowBranch(bool skip, uint32_t shorterState, const Bounds& bounds);

  PpmArena arena_;
  RangeDecoder rc_;

  uint32_t current_ = 0;
  uint32_t deepest_ = 0;
  uint32_t lastState_ = 0;  // the state of the byte decoded last
  int maskedCount_ = 0;
  int escInit_ = 0;
  int fallDepth_ = 0;
  int orderLimit_ = 0;
  int streak_ = 0;
  int streakStart_ = 0;
  uint8_t lastHit_ = 0;
  uint8_t highFlag_ = 0;
  // 0xFF for a symbol the current byte may still be, 0 once an escape excluded it: a weight ANDed with it
  // counts only when the symbol is open.
  uint8_t masks_[256] = {};
  uint16_t binaryProb_[128][64] = {};
  EscapeCounter escapeCounters_[25][16] = {};
  EscapeCounter rootEscape_ = {};
};
