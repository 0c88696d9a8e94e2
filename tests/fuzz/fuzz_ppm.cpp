// The PPM model on any stream: the input is made to start with a PPM block header, and the model's memory is
// kept to 1 MiB so that the same block is reused from input to input.
#include <string.h>

#include <vector>

#include "memory_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemoryDecoder* decoder = new MemoryDecoder;
  static std::vector<uint8_t> stream;
  if (size < 2) return 0;
  stream.assign(data, data + size);
  stream[0] |= 0x80;
  if ((stream[0] & 0x20) != 0) stream[1] = 0;
  decoder->Decode(stream.data(), stream.size(), 29, false);
  return 0;
}
