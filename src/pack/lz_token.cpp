#include "pack/lz_token.h"

int DistanceSlotOf(uint32_t distance) {
  // A binary search over the 60 increasing slot bases.
  const uint32_t value = distance - 1;
  int low = 0, high = 59;
  while (low < high) {
    const int middle = (low + high + 1) / 2;
    if (kDistance.base[middle] <= value) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return low;
}
