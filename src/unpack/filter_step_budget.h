// The work interpreted filter programs may do for one archive. Each run is limited to VmStepLimit steps, and
// all runs together to a fixed allowance plus a number of steps for every byte of a block handed to a filter,
// so that a small archive whose programs loop cannot buy minutes of work with many definitions, entries or
// sub-blocks. Programs recognised as standard filters run natively and cost one step; no archive a real
// packer writes comes near the bound.
#pragma once

#include <stdint.h>

// At least two full runs for any archive, whatever its blocks.
constexpr int64_t kFilterStepAllowance = 50000000;
// Far above what a byte-code transform of a block needs per byte.
constexpr int64_t kFilterStepsPerBlockByte = 32;

class FilterStepBudget {
 public:
  // At the start of each archive.
  void Restart() { left_ = kFilterStepAllowance; }
  // A block of this many bytes is about to be filtered.
  void Credit(uint32_t blockBytes) { left_ += kFilterStepsPerBlockByte * blockBytes; }
  // The steps the next run may take: the per-run limit or what is left, whichever is less.
  int32_t StepsForRun() const;
  void Spend(int32_t steps) { left_ -= steps; }
  int64_t Left() const { return left_; }

 private:
  int64_t left_ = kFilterStepAllowance;
};

// Shared by every decoder of the process: the one for entries and those made for sub-blocks.
extern FilterStepBudget filterStepBudget;
