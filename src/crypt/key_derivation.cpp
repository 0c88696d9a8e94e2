#include "crypt/key_derivation.h"

#include <string.h>

#include "platform/secure_wipe.h"
#include "crypt/sha1.h"
#include "platform/charset.h"
#include "platform/grow_array.h"

namespace {

constexpr uint32_t kRounds = 0x40000;
constexpr uint32_t kIvStep = 0x4000;
constexpr uint32_t kMaxUnits = 127;
constexpr uint32_t kMaxInput = 2 * kMaxUnits + 8;
// Rounds hashed together by the fast form: 64 rounds of any length end on a block boundary.
constexpr uint32_t kBatchRounds = 64;

// The UTF-16 units, little-endian, then the salt; returns the length.
uint32_t BuildHashInput(const char* password, const uint8_t* salt, uint8_t* input) {
  // Converted whole first, so that a password longer than the limit keeps its first units rather than
  // failing to fit.
  GrowArray<WideChar> wide(strlen(password) + 1);
  uint32_t units = 0;
  if (AnsiToWide(password, wide.Data(), wide.Size()))
    while (units < kMaxUnits && wide[units] != 0) units++;
  for (uint32_t i = 0; i < units; i++) {
    input[2 * i] = uint8_t(wide[i]);
    input[2 * i + 1] = uint8_t(wide[i] >> 8);
  }
  SecureWipe(wide.Data(), wide.Size() * sizeof(WideChar));
  uint32_t length = 2 * units;
  if (salt != nullptr) {
    memcpy(input + length, salt, 8);
    length += 8;
  }
  return length;
}

void OutputKey(const uint32_t digest[5], uint8_t key[16]) {
  for (int i = 0; i < 4; i++)
    for (int b = 0; b < 4; b++) key[4 * i + b] = uint8_t(digest[i] >> (8 * b));
}

// Round by round, as the archives define it. The older rule lets an update alter the input buffer, which the
// following rounds then hash.
void DeriveStepwise(uint8_t* input, uint32_t length, bool preserveInput, uint8_t key[16], uint8_t iv[16]) {
  Sha1Context context;
  Sha1Init(&context);
  for (uint32_t i = 0; i < kRounds; i++) {
    Sha1Update(&context, input, length, preserveInput);
    uint8_t counter[3] = {uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16)};
    Sha1Update(&context, counter, 3, preserveInput);
    if (i % kIvStep == 0) {
      Sha1Context copy = context;
      uint32_t digest[5];
      Sha1Final(&copy, digest, preserveInput);
      iv[i / kIvStep] = uint8_t(digest[4]);
    }
  }
  uint32_t digest[5];
  Sha1Final(&context, digest, preserveInput);
  OutputKey(digest, key);
  SecureWipe(digest, sizeof digest);
}

// When no update can alter the input, the rounds are one plain SHA-1 stream: 64 rounds at a time are laid out
// in a batch of whole blocks and hashed in one call, with only the counters rewritten between batches.
void DeriveBatched(const uint8_t* input, uint32_t length, uint8_t key[16], uint8_t iv[16]) {
  const uint32_t roundLength = length + 3;
  uint8_t batch[kBatchRounds * (kMaxInput + 3)];
  for (uint32_t r = 0; r < kBatchRounds; r++) memcpy(batch + r * roundLength, input, length);
  const uint32_t batchBlocks = roundLength;  // 64 rounds of roundLength bytes
  uint32_t state[5];
  Sha1Context context;
  Sha1Init(&context);
  memcpy(state, context.state, sizeof state);
  for (uint32_t base = 0; base < kRounds; base += kBatchRounds) {
    for (uint32_t r = 0; r < kBatchRounds; r++) {
      uint8_t* counter = batch + r * roundLength + length;
      const uint32_t i = base + r;
      counter[0] = uint8_t(i);
      counter[1] = uint8_t(i >> 8);
      counter[2] = uint8_t(i >> 16);
    }
    if (base % kIvStep == 0) {
      // The IV byte is taken after the first round of this batch.
      const uint64_t bits = uint64_t(base) * roundLength * 8;
      memcpy(context.state, state, sizeof state);
      context.count[0] = uint32_t(bits);
      context.count[1] = uint32_t(bits >> 32);
      Sha1Update(&context, batch, roundLength, true);
      uint32_t digest[5];
      Sha1Final(&context, digest, true);
      iv[base / kIvStep] = uint8_t(digest[4]);
    }
    Sha1Blocks(state, batch, batchBlocks, false);
  }
  const uint64_t bits = uint64_t(kRounds) * roundLength * 8;
  memcpy(context.state, state, sizeof state);
  context.count[0] = uint32_t(bits);
  context.count[1] = uint32_t(bits >> 32);
  uint32_t digest[5];
  Sha1Final(&context, digest, true);
  OutputKey(digest, key);
  SecureWipe(batch, sizeof batch);
  SecureWipe(state, sizeof state);
  SecureWipe(digest, sizeof digest);
}

}  // namespace

void DeriveKey(const char* password, const uint8_t* salt, bool preserveInput, uint8_t key[16], uint8_t iv[16]) {
  uint8_t input[kMaxInput];
  const uint32_t length = BuildHashInput(password, salt, input);
  // An update reaches a block hashed where it lies only when it is longer than 64 bytes.
  if (preserveInput || length <= 64)
    DeriveBatched(input, length, key, iv);
  else
    DeriveStepwise(input, length, preserveInput, key, iv);
  SecureWipe(input, sizeof input);
}
