// An LZ decoder with its window and a fixed output buffer, made once and reused for every input: the set-up
// (a 4 MiB window, the filter machine's memory, the PPM model) stays out of the fuzzing loop.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "unpack/lz_decoder.h"
#include "unpack/packed_data_pipe.h"

class MemoryDecoder {
 public:
  // Enough output to pass the window's end of a solid run only rarely, and to keep each input quick.
  static constexpr uint32_t kOutputLimit = 1u << 20;

  MemoryDecoder();
  ~MemoryDecoder();

  // Decodes one non-solid entry of the given version; the output is in Output(), OutputSize() bytes.
  // A fatal stop inside (out of memory) ends the input early.
  void Decode(const uint8_t* stream, size_t size, int version, bool carefulOnly);

  const uint8_t* Output() const { return output_; }
  uint32_t OutputSize() const { return outputSize_; }

 private:
  PackedDataPipe pipe_;
  LzDecoder decoder_;
  uint8_t* output_;
  uint32_t outputSize_ = 0;
};
