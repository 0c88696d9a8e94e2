/*
 * Settles the thread count in two steps: the request or the core count first, then a limit from
 * the estimated memory per thread.
 */
#include "cli/pack_threads.h"

#include <stdio.h>

#include <algorithm>

#include "pack/lz_encoder.h"
#include "pack/piece_workers.h"
#include "platform/physical_memory.h"
#include "platform/usable_cores.h"

int ChoosePackThreads(int asked, int level, const PpmSettings& ppm) {
  if (!kPackThreadsAvailable) return 1;
  int threads = asked;
  // Only the automatic count is capped here; a positive asked value passes unchanged.
  if (threads <= 0) {
    threads = std::min(UsableCores(), kMostPackThreads);
  }
  if (level <= 0 || threads == 1) return threads;
  // The threads may take half the machine's memory: the rest is left to the system and other programs.
  uint64_t machine = 0;
  if (!PhysicalMemory(&machine)) return threads;
  const uint64_t perThread = static_cast<uint64_t>(LzEncoder::MemoryPerThreadMb(level, ppm)) << 20;
  // With 16 GiB and 700 MiB per thread, 8192 / 700 gives 11, so 16 threads drop to 11.
  const uint64_t fitting = machine / 2 / perThread;
  if (static_cast<uint64_t>(threads) <= fitting) return threads;
  // One thread remains even when it alone exceeds half the memory.
  const int lowered = fitting < 1 ? 1 : static_cast<int>(fitting);
  fprintf(stderr, "quz: %d threads would need %llu MiB (%llu MiB each) of the %llu MiB of memory; packing with %d\n",
          threads, static_cast<unsigned long long>(perThread * static_cast<uint64_t>(threads) >> 20),
          static_cast<unsigned long long>(perThread >> 20), static_cast<unsigned long long>(machine >> 20), lowered);
  return lowered;
}
