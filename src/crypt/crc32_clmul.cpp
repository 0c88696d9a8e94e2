// CRC-32 by carry-less multiplication: 64 bytes are folded per step in four independent 128-bit lanes, then
// reduced to 32 bits by Barrett's method. The constants are x^n mod P, bit-reflected, for the fold distances.
#include "crypt/cpu_features.h"
#include "crypt/crc32.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#define QUZ_CLMUL_TARGET __attribute__((target("pclmul,sse4.1"), force_align_arg_pointer))

namespace {

QUZ_CLMUL_TARGET inline __m128i Fold(__m128i lane, __m128i constants, __m128i next) {
  __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
  __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

}  // namespace

QUZ_CLMUL_TARGET uint32_t Crc32Clmul(uint32_t crc, const uint8_t* data, size_t size) {
  const __m128i fold512 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
  const __m128i fold128 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
  const __m128i fold64 = _mm_set_epi64x(0, 0x163cd6124);
  const __m128i barrett = _mm_set_epi64x(0x1f7011641, 0x1db710641);
  const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);

  const __m128i* p = reinterpret_cast<const __m128i*>(data);
  __m128i x1 = _mm_xor_si128(_mm_loadu_si128(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = _mm_loadu_si128(p + 1);
  __m128i x3 = _mm_loadu_si128(p + 2);
  __m128i x4 = _mm_loadu_si128(p + 3);
  p += 4;
  size -= 64;
  for (; size >= 64; size -= 64, p += 4) {
    x1 = Fold(x1, fold512, _mm_loadu_si128(p));
    x2 = Fold(x2, fold512, _mm_loadu_si128(p + 1));
    x3 = Fold(x3, fold512, _mm_loadu_si128(p + 2));
    x4 = Fold(x4, fold512, _mm_loadu_si128(p + 3));
  }
  x1 = Fold(x1, fold128, x2);
  x1 = Fold(x1, fold128, x3);
  x1 = Fold(x1, fold128, x4);
  for (; size >= 16; size -= 16, p++) x1 = Fold(x1, fold128, _mm_loadu_si128(p));

  // 128 bits to 64, then 64 to 32 with Barrett's reduction.
  __m128i t = _mm_clmulepi64_si128(x1, fold128, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), t);
  t = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), fold64, 0x00), t);
  t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
  crc = static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));

  // The last bytes that do not fill a lane go through the table.
  return size != 0 ? Crc32Update(crc, p, static_cast<uint32_t>(size)) : crc;
}

#else

uint32_t Crc32Clmul(uint32_t crc, const uint8_t*, size_t) { return crc; }

#endif
