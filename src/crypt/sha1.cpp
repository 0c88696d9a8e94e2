#include "crypt/sha1.h"

#include <string.h>

#include "crypt/cpu_features.h"
#include "platform/secure_wipe.h"

namespace {

inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t LoadBe32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline void StoreLe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// The schedule lives in sixteen slots, W[t] in slot t mod 16, so that its last sixteen words are what an
// altered block receives. The working variables are renamed by the macro arguments instead of being moved.
#define QUZ_W0(t) (w[t] = LoadBe32(block + 4 * (t)))
#define QUZ_W(t) (w[(t)&15] = Rotl(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t)&15], 1))
#define QUZ_R0(a, b, c, d, e, t) e += ((b & (c ^ d)) ^ d) + QUZ_W0(t) + 0x5A827999u + Rotl(a, 5), b = Rotl(b, 30);
#define QUZ_R1(a, b, c, d, e, t) e += ((b & (c ^ d)) ^ d) + QUZ_W(t) + 0x5A827999u + Rotl(a, 5), b = Rotl(b, 30);
#define QUZ_R2(a, b, c, d, e, t) e += (b ^ c ^ d) + QUZ_W(t) + 0x6ED9EBA1u + Rotl(a, 5), b = Rotl(b, 30);
#define QUZ_R3(a, b, c, d, e, t) e += (((b | c) & d) | (b & c)) + QUZ_W(t) + 0x8F1BBCDCu + Rotl(a, 5), b = Rotl(b, 30);
#define QUZ_R4(a, b, c, d, e, t) e += (b ^ c ^ d) + QUZ_W(t) + 0xCA62C1D6u + Rotl(a, 5), b = Rotl(b, 30);
#define QUZ_FIVE(R, t)       \
  R(a, b, c, d, e, (t));     \
  R(e, a, b, c, d, (t) + 1); \
  R(d, e, a, b, c, (t) + 2); \
  R(c, d, e, a, b, (t) + 3); \
  R(b, c, d, e, a, (t) + 4);

void TransformPortable(uint32_t state[5], uint8_t* block, bool alter) {
  uint32_t w[16];
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  // clang-format off
  QUZ_FIVE(QUZ_R0, 0) QUZ_FIVE(QUZ_R0, 5) QUZ_FIVE(QUZ_R0, 10)
  QUZ_R0(a, b, c, d, e, 15)
  QUZ_R1(e, a, b, c, d, 16) QUZ_R1(d, e, a, b, c, 17) QUZ_R1(c, d, e, a, b, 18) QUZ_R1(b, c, d, e, a, 19)
  QUZ_FIVE(QUZ_R2, 20) QUZ_FIVE(QUZ_R2, 25) QUZ_FIVE(QUZ_R2, 30) QUZ_FIVE(QUZ_R2, 35)
  QUZ_FIVE(QUZ_R3, 40) QUZ_FIVE(QUZ_R3, 45) QUZ_FIVE(QUZ_R3, 50) QUZ_FIVE(QUZ_R3, 55)
  QUZ_FIVE(QUZ_R4, 60) QUZ_FIVE(QUZ_R4, 65) QUZ_FIVE(QUZ_R4, 70) QUZ_FIVE(QUZ_R4, 75)
  // clang-format on
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  if (alter)
    for (int s = 0; s < 16; s++) StoreLe32(block + 4 * s, w[s]);
}

}  // namespace

void Sha1Blocks(uint32_t state[5], uint8_t* blocks, size_t count, bool alter) {
  if (CpuFeatures() & CpuShaNi) {
    Sha1BlocksShaNi(state, blocks, count, alter);
    return;
  }
  for (; count != 0; count--, blocks += 64) TransformPortable(state, blocks, alter);
}

void Sha1Init(Sha1Context* context) {
  context->state[0] = 0x67452301u;
  context->state[1] = 0xEFCDAB89u;
  context->state[2] = 0x98BADCFEu;
  context->state[3] = 0x10325476u;
  context->state[4] = 0xC3D2E1F0u;
  context->count[0] = 0;
  context->count[1] = 0;
}

void Sha1Update(Sha1Context* context, uint8_t* data, uint32_t size, bool preserveInput) {
  uint32_t used = (context->count[0] >> 3) & 63;
  uint32_t low = context->count[0] + (size << 3);
  context->count[1] += (size >> 29) + (low < context->count[0] ? 1 : 0);
  context->count[0] = low;
  uint32_t done = 0;
  if (used + size >= 64) {
    done = 64 - used;
    memcpy(context->buffer + used, data, done);
    // The context's own buffer is refilled before it is read again, so it need not be altered.
    Sha1Blocks(context->state, context->buffer, 1, false);
    uint32_t direct = (size - done) / 64;
    if (direct != 0) {
      // Hashing never has to copy the caller's blocks: the transform reads them, and alters them only when
      // asked to.
      Sha1Blocks(context->state, data + done, direct, !preserveInput);
      done += direct * 64;
    }
    used = 0;
  }
  if (size > done) memcpy(context->buffer + used, data + done, size - done);
}

void Sha1Final(Sha1Context* context, uint32_t digest[5], bool preserveInput) {
  uint8_t length[8];
  for (int i = 0; i < 4; i++) {
    length[i] = uint8_t(context->count[1] >> (24 - 8 * i));
    length[4 + i] = uint8_t(context->count[0] >> (24 - 8 * i));
  }
  // 0x80 and zeros up to 56 bytes past a block boundary; this never reaches a block hashed in place.
  uint8_t padding[64] = {0x80};
  uint32_t used = (context->count[0] >> 3) & 63;
  Sha1Update(context, padding, used < 56 ? 56 - used : 120 - used, preserveInput);
  Sha1Update(context, length, 8, preserveInput);
  for (int i = 0; i < 5; i++) digest[i] = context->state[i];
  SecureWipe(context, sizeof(*context));
}
