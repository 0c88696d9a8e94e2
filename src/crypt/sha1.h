// SHA-1 with the two input-handling rules that archives depend on.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Sha1Context {
  uint32_t state[5];
  uint32_t count[2];  // bits hashed, low half first
  uint8_t buffer[64];
};

void Sha1Init(Sha1Context* context);
// With preserveInput set the caller's data never changes. With it clear, every complete 64-byte block of data
// that is hashed where it lies (not through the context's buffer) is left holding its message schedule: slot s
// holds W[64 + s] as a little-endian word. Archives of the older kind were keyed that way. The digest is
// plain SHA-1 either way.
void Sha1Update(Sha1Context* context, uint8_t* data, uint32_t size, bool preserveInput);
// Pads and finishes, then wipes the context; digest[i] is state word i (the standard digest is these words
// big-endian).
void Sha1Final(Sha1Context* context, uint32_t digest[5], bool preserveInput);

// The compression function over count whole blocks; alter leaves each block holding its schedule as above.
void Sha1Blocks(uint32_t state[5], uint8_t* blocks, size_t count, bool alter);
