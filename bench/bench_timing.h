// CPU-time measurement shared by the benchmarks: on a shared machine wall time says more about the neighbours
// than about the code, so only the processor time of the measuring thread counts, and the best of several rounds.
#pragma once

#include <time.h>

inline double CpuSeconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The seconds one call of run takes: the fastest of `rounds` rounds of `callsPerRound` calls each, so that calls
// too short for the clock are timed together.
template <typename F>
double BestSeconds(int rounds, int callsPerRound, F&& run) {
  double best = 1e9;
  for (int round = 0; round < rounds; round++) {
    const double start = CpuSeconds();
    for (int i = 0; i < callsPerRound; i++) run();
    const double seconds = CpuSeconds() - start;
    if (seconds < best) best = seconds;
  }
  return best / callsPerRound;
}
