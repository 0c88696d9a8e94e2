// The percentage shown by a progress bar or line.
#pragma once

#include <stdint.h>

// 0 to 100. Large values are scaled down first so that done * 100 cannot overflow.
int ProgressPercent(int64_t done, int64_t total);
