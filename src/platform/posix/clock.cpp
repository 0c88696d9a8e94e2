/*
 * Gives monotonic milliseconds in 32 bits, wrapping after about 49.7 days.
 */
#include "platform/clock.h"

#include <time.h>

uint32_t TickCount() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(now.tv_sec * 1000u + now.tv_nsec / 1000000);
}
