/*
 * Each Decode call points the pipe at new input and at the start of the one output buffer, then
 * runs the decoder non-solid, so a result lasts only until the next call.
 */
#include "memory_decoder.h"

#include "fuzz_support.h"

MemoryDecoder::MemoryDecoder() : decoder_(&pipe_), output_(new uint8_t[kOutputLimit + 1]) {
  decoder_.AllocateWindow();
}

MemoryDecoder::~MemoryDecoder() { delete[] output_; }

void MemoryDecoder::Decode(const uint8_t* stream, size_t size, int version, bool carefulOnly) {
  pipe_.InputFromMemory(stream, static_cast<int64_t>(size));
  pipe_.OutputToMemory(output_, kOutputLimit + 1);
  pipe_.bytesWritten = 0;
  pipe_.outputCrc = 0xFFFFFFFF;
  decoder_.targetSize = kOutputLimit;
  decoder_.carefulOnly = carefulOnly;
  LimitFilterSteps(1000000);
  auto run = [&] { decoder_.Run(version, false); };
  RunGuarded(run);
  outputSize_ = kOutputLimit + 1 - pipe_.memoryLeft;
}
