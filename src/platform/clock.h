// Milliseconds since an arbitrary start, wrapping at 2^32.
#pragma once

#include <stdint.h>

uint32_t TickCount();
