// Unpredictable bytes from the system, for names that no one else may guess ahead of time.
#pragma once

#include <stddef.h>

// Fills the buffer; false when the system gives none.
bool FillRandomBytes(void* buffer, size_t size);
