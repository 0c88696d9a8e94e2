/*
 * Computes a whole percentage, rounded down; a total of zero or less gives 0.
 */
#include "ui/progress_percent.h"

int ProgressPercent(int64_t done, int64_t total) {
  if (done > 1000000) {
    done >>= 8;
    total >>= 8;
  }
  if (total <= 0) return 0;
  if (done > total) return 100;
  if (done < 0) return 0;
  return static_cast<int>(done * 100 / total);
}
