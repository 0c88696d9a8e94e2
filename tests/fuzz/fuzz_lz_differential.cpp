// The decoder's fast loop against its careful path: the same stream decoded both ways must give the same
// bytes. The first byte picks the version.
#include <stdlib.h>
#include <string.h>

#include "memory_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemoryDecoder* fast = new MemoryDecoder;
  static MemoryDecoder* careful = new MemoryDecoder;
  if (size < 1) return 0;
  const int version = (data[0] & 1) != 0 ? 36 : 29;
  fast->Decode(data + 1, size - 1, version, false);
  careful->Decode(data + 1, size - 1, version, true);
  if (fast->OutputSize() != careful->OutputSize() ||
      memcmp(fast->Output(), careful->Output(), fast->OutputSize()) != 0) {
    abort();
  }
  return 0;
}
