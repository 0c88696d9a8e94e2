// AES-128 CBC decryption with the AES instructions. Eight blocks are in flight at once: their rounds do not
// depend on one another, and CBC decryption needs only the previous ciphertext, which is already known.
#include "crypt/cpu_features.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#define QUZ_AES_TARGET __attribute__((target("aes,sse4.1"), force_align_arg_pointer))

// Each macro touches all eight blocks, written out so that the blocks stay in registers.
#define QUZ_EIGHT(op) op(0) op(1) op(2) op(3) op(4) op(5) op(6) op(7)
#define QUZ_LOAD(i) __m128i x##i = _mm_xor_si128(_mm_loadu_si128(p + i), k[10]);
#define QUZ_ROUND(i) x##i = _mm_aesdec_si128(x##i, key);
#define QUZ_LAST(i) x##i = _mm_aesdeclast_si128(x##i, k[0]);

QUZ_AES_TARGET void AesCbcDecryptNi(const uint32_t roundKeys[44], uint8_t chain[16], uint8_t* data, size_t blocks) {
  __m128i k[11];
  for (int i = 0; i < 11; i++) k[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(roundKeys + 4 * i));
  __m128i previous = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chain));
  __m128i* p = reinterpret_cast<__m128i*>(data);
  for (; blocks >= 8; blocks -= 8, p += 8) {
    QUZ_EIGHT(QUZ_LOAD)
    for (int round = 9; round >= 1; round--) {
      const __m128i key = k[round];
      QUZ_EIGHT(QUZ_ROUND)
    }
    QUZ_EIGHT(QUZ_LAST)
    // Written from the last block back, so that each block's ciphertext is still in place when the block
    // after it needs it.
    const __m128i last = _mm_loadu_si128(p + 7);
    _mm_storeu_si128(p + 7, _mm_xor_si128(x7, _mm_loadu_si128(p + 6)));
    _mm_storeu_si128(p + 6, _mm_xor_si128(x6, _mm_loadu_si128(p + 5)));
    _mm_storeu_si128(p + 5, _mm_xor_si128(x5, _mm_loadu_si128(p + 4)));
    _mm_storeu_si128(p + 4, _mm_xor_si128(x4, _mm_loadu_si128(p + 3)));
    _mm_storeu_si128(p + 3, _mm_xor_si128(x3, _mm_loadu_si128(p + 2)));
    _mm_storeu_si128(p + 2, _mm_xor_si128(x2, _mm_loadu_si128(p + 1)));
    _mm_storeu_si128(p + 1, _mm_xor_si128(x1, _mm_loadu_si128(p)));
    _mm_storeu_si128(p, _mm_xor_si128(x0, previous));
    previous = last;
  }
  for (; blocks != 0; blocks--, p++) {
    const __m128i c = _mm_loadu_si128(p);
    __m128i x = _mm_xor_si128(c, k[10]);
    for (int round = 9; round >= 1; round--) x = _mm_aesdec_si128(x, k[round]);
    _mm_storeu_si128(p, _mm_xor_si128(_mm_aesdeclast_si128(x, k[0]), previous));
    previous = c;
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), previous);
}

#else

void AesCbcDecryptNi(const uint32_t*, uint8_t*, uint8_t*, size_t) {}

#endif
