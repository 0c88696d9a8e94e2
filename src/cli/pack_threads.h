// How many threads `quz a` packs with: every core unless -mt says otherwise, fewer when their memory would
// not fit in the machine's.
#pragma once

#include "pack/pack_options.h"

// The most -mt takes.
constexpr int kMostPackThreads = 256;

// asked: -mt's value, 0 for every core. A count lowered for memory is reported on standard error.
int ChoosePackThreads(int asked, int level, const PpmSettings& ppm);
