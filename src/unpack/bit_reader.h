// The most-significant-bit-first cursor over a packed byte buffer, and the decoder's input buffer that is
// refilled from the packed-data pipe.
#pragma once

#include <stdint.h>

class PackedDataPipe;

class BitReader {
 public:
  static constexpr int32_t kBufferSize = 0x8000;
  // Zeroed bytes after the buffer that nothing ever writes. The 16-bit look-ahead may reach a few bytes past
  // the valid data (and a reader that ran over damaged data a few bytes more), so every peek the refill
  // margins allow stays inside the allocation and sees the same bits as before.
  static constexpr int32_t kSlack = 64;

  BitReader();
  ~BitReader();
  BitReader(const BitReader&) = delete;
  BitReader& operator=(const BitReader&) = delete;

  // The next 16 bits without consuming them.
  uint32_t Peek16() const {
    // A position beyond the slack can only come from damaged data; it reads the last slack bytes instead.
    uint32_t pos = static_cast<uint32_t>(bytePos);
    if (pos > kBufferSize + kSlack - 4) pos = kBufferSize + kSlack - 4;
    const uint8_t* p = buffer + pos;
    const uint32_t v = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    return (v >> (8 - bitPos)) & 0xFFFF;
  }
  void Skip(uint32_t bits) {
    bits += static_cast<uint32_t>(bitPos);
    bytePos += static_cast<int32_t>(bits >> 3);
    bitPos = static_cast<int32_t>(bits & 7);
  }
  void AlignToByte() { Skip((8 - bitPos) & 7); }
  // An n-bit field, 1 <= n <= 16, most significant bit first.
  uint32_t ReadBits(uint32_t n) {
    const uint32_t v = Peek16() >> (16 - n);
    Skip(n);
    return v;
  }
  void Rewind() {
    bytePos = 0;
    bitPos = 0;
  }
  // Puts at most kBufferSize bytes at the start of the buffer and rewinds; returns the number copied.
  int32_t Load(const uint8_t* data, int32_t size);

  uint8_t* buffer;  // kBufferSize + kSlack bytes
  int32_t bytePos = 0;
  int32_t bitPos = 0;  // bits of buffer[bytePos] already used, from its top bit
};

// The decoder's packed input: the bit reader over the bytes read so far, and how far they are valid.
struct PackedInput {
  BitReader reader;
  int32_t fillEnd = 0;       // number of valid bytes in reader.buffer
  int32_t refillBorder = 0;  // fillEnd - 30: the main loop refills once bytePos passes it
  bool pipeEnded = false;    // the pipe has given all of the entry's packed data
  PackedDataPipe* pipe = nullptr;

  // Appends what the pipe gives to the unread bytes (moving them to the front once more than half of the
  // buffer is used). False when the pipe fails or the reader has already run past the valid bytes; running
  // out of packed data is not a failure, so the decoder still consumes what is left.
  bool RefillInput();

  // The byte input of PPM blocks, which bypasses the bit reader.
  uint8_t NextByte() {
    if (reader.bytePos > 0x7FE2) RefillInput();
    // Only a reader that ran far past the end of damaged data gets here; it reads zeros from then on.
    if (reader.bytePos >= BitReader::kBufferSize) return 0;
    return reader.buffer[reader.bytePos++];
  }

  // An empty buffer at the start of every entry.
  void Restart() {
    reader.Rewind();
    fillEnd = 0;
    refillBorder = 0;
    pipeEnded = false;
  }
};
