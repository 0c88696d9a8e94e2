// SHA-1 with the SHA extensions: four rounds per instruction, the schedule in four registers of four words.
#include "crypt/cpu_features.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#define QUZ_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3"), force_align_arg_pointer))

// Words W[4g..4g+3] are in m[g % 4], W[4g] in the high lane. The rounds alternate between e0 and e1 for the
// value that the next four rounds add to E.
QUZ_SHA_TARGET void Sha1BlocksShaNi(uint32_t state[5], uint8_t* data, size_t blocks, bool alter) {
  const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  for (; blocks != 0; blocks--, data += 64) {
    __m128i* block = reinterpret_cast<__m128i*>(data);
    const __m128i abcdSaved = abcd;
    const __m128i eSaved = e0;
    __m128i m[4];
    __m128i e1;
    m[0] = _mm_shuffle_epi8(_mm_loadu_si128(block), byteSwap);
    m[1] = _mm_shuffle_epi8(_mm_loadu_si128(block + 1), byteSwap);
    m[2] = _mm_shuffle_epi8(_mm_loadu_si128(block + 2), byteSwap);
    m[3] = _mm_shuffle_epi8(_mm_loadu_si128(block + 3), byteSwap);

// The schedule words of group g replace those of group g - 4 in the same register.
#define QUZ_NEXT_WORDS(g)                                                                                          \
  if ((g) >= 4)                                                                                                    \
    m[(g)&3] = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m[(g)&3], m[((g) + 1) & 3]), m[((g) + 2) & 3]), \
                                  m[((g) + 3) & 3]);
#define QUZ_EVEN(g)                                                            \
  QUZ_NEXT_WORDS(g)                                                            \
  e0 = (g) == 0 ? _mm_add_epi32(e0, m[0]) : _mm_sha1nexte_epu32(e0, m[(g)&3]); \
  e1 = abcd;                                                                   \
  abcd = _mm_sha1rnds4_epu32(abcd, e0, (g) / 5);
#define QUZ_ODD(g)                        \
  QUZ_NEXT_WORDS(g)                       \
  e1 = _mm_sha1nexte_epu32(e1, m[(g)&3]); \
  e0 = abcd;                              \
  abcd = _mm_sha1rnds4_epu32(abcd, e1, (g) / 5);

    // clang-format off
    QUZ_EVEN(0)  QUZ_ODD(1)  QUZ_EVEN(2)  QUZ_ODD(3)  QUZ_EVEN(4)  QUZ_ODD(5)  QUZ_EVEN(6)  QUZ_ODD(7)
    QUZ_EVEN(8)  QUZ_ODD(9)  QUZ_EVEN(10) QUZ_ODD(11) QUZ_EVEN(12) QUZ_ODD(13) QUZ_EVEN(14) QUZ_ODD(15)
    QUZ_EVEN(16) QUZ_ODD(17) QUZ_EVEN(18) QUZ_ODD(19)
    // clang-format on
#undef QUZ_EVEN
#undef QUZ_ODD
#undef QUZ_NEXT_WORDS

    e0 = _mm_sha1nexte_epu32(e0, eSaved);
    abcd = _mm_add_epi32(abcd, abcdSaved);
    if (alter) {
      // m[k] now holds W[64 + 4k .. 67 + 4k]; reversing the lanes puts them in slot order.
      for (int k = 0; k < 4; k++) _mm_storeu_si128(block + k, _mm_shuffle_epi32(m[k], 0x1B));
    }
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

#else

void Sha1BlocksShaNi(uint32_t*, uint8_t*, size_t, bool) {}

#endif
