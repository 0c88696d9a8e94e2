// Filter records of the compressed stream: the definitions they create and the runs they schedule over
// blocks of the window, applied when the window is flushed.
#pragma once

#include <stdint.h>

#include "unpack/filter_vm.h"

// One type serves as a definition (indexed by its number) and as a scheduled run of one.
struct FilterEntry {
  uint32_t blockPos = 0;   // window position where a run's block begins
  uint32_t blockSize = 0;
  uint32_t useCount = 0;   // a definition's uses so far; a run keeps the count it was scheduled with
  bool deferred = false;   // the block lies a whole window pass ahead: skipped once at the next flush
  uint32_t definition = 0; // a run's definition number
  FilterProgram program;   // a definition's commands and persistent data; a run's data and result
};

// Numbers 0 to 1,024.
constexpr uint32_t FilterDefinitionLimit = 1024;
// Runs waiting for their blocks at one time. Far more than any stream needs; damaged data that schedules
// run after run would otherwise grow the list (and the work of every flush) without bound.
constexpr uint32_t FilterPendingLimit = 8192;
