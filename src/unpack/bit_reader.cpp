#include "unpack/bit_reader.h"

#include <stdlib.h>
#include <string.h>

#include "platform/error_reporter.h"
#include "unpack/packed_data_pipe.h"

BitReader::BitReader() {
  // Zeroed once: the slack after the buffer is never written, so stray look-ahead always sees zeros there.
  buffer = static_cast<uint8_t*>(calloc(kBufferSize + kSlack, 1));
  if (buffer == nullptr) errorReporter.ReportNoMemory();
}

BitReader::~BitReader() { free(buffer); }

int32_t BitReader::Load(const uint8_t* data, int32_t size) {
  if (size > kBufferSize) size = kBufferSize;
  if (size > 0) memcpy(buffer, data, static_cast<size_t>(size));
  Rewind();
  return size > 0 ? size : 0;
}

bool PackedInput::RefillInput() {
  const int32_t left = fillEnd - reader.bytePos;
  if (left < 0) return false;
  // Moving the unread tail only once more than half the buffer is used keeps moves to one per 16 KB.
  if (reader.bytePos > 0x4000) {
    if (left > 0) memmove(reader.buffer, reader.buffer + reader.bytePos, static_cast<size_t>(left));
    reader.bytePos = 0;
    fillEnd = left;
  }
  // Multiples of 16 keep the decryption in the pipe block-aligned.
  const int32_t wanted = (BitReader::kBufferSize - fillEnd) & ~15;
  // Once the pipe has answered a request with nothing, the entry's data has ended: asking again would
  // only repeat that answer, and the pipe's progress report and wait hook with it, before every symbol
  // of the last few bytes.
  const int32_t got = pipeEnded ? 0 : pipe->ReadPacked(reader.buffer + fillEnd, wanted);
  if (got > 0) fillEnd += got;
  if (got == 0 && wanted > 0) pipeEnded = true;
  refillBorder = fillEnd - 30;
  return got != -1;
}
