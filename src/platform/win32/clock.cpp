/*
 * Supplies the system's millisecond tick count, which wraps to zero after about 49.7 days.
 */
#include "platform/clock.h"

#include <windows.h>

uint32_t TickCount() { return GetTickCount(); }
