// The LZ decoder (with its filter records and PPM blocks) on any stream. The first byte picks the version.
#include "memory_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemoryDecoder* decoder = new MemoryDecoder;
  if (size < 1) return 0;
  decoder->Decode(data + 1, size - 1, (data[0] & 1) != 0 ? 36 : 29, false);
  return 0;
}
