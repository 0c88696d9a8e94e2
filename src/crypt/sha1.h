// SHA-1 with the two input-handling rules that archives depend on.
#pragma once

#include <stdint.h>

struct Sha1Context {
  uint32_t state[5];
  uint32_t count[2];  // bits hashed, low half first
  uint8_t buffer[64];
};

void Sha1Init(Sha1Context* context);
// With preserveInput clear, a complete 64-byte block of data that is transformed where it lies is left holding
// the message schedule (slot s = W[64 + s], little-endian), exactly as older archives were keyed; with it set the
// caller's data never changes and the digest is plain SHA-1 either way.
void Sha1Update(Sha1Context* context, uint8_t* data, uint32_t size, bool preserveInput);
// Pads and finishes; digest[i] is state word i (the standard digest is these words big-endian).
void Sha1Final(Sha1Context* context, uint32_t digest[5], bool preserveInput);
