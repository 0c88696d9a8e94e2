/*
 * Fills a buffer from the system's random generator, false on failure.
 */
#include "platform/random_bytes.h"

#include <windows.h>
#include <ntsecapi.h>

bool FillRandomBytes(void* buffer, size_t size) {
  return RtlGenRandom(buffer, static_cast<ULONG>(size)) != FALSE;
}
