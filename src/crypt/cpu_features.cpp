/*
 * Queries the processor once, keeps the result, and applies the mask at each read, so a mask set
 * before or after detection works alike and can later be widened again.
 */
#include "crypt/cpu_features.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

bool featuresKnown = false;
uint32_t features = 0;
uint32_t featureMask = ~0u;

uint32_t Detect() {
  uint32_t found = 0;
#if defined(__i386__) || defined(__x86_64__)
  unsigned a, b, c, d;
  // Every fast path also needs SSSE3 and SSE4.1 for its shuffles and extracts.
  if (__get_cpuid(1, &a, &b, &c, &d) && (c & bit_SSSE3) && (c & bit_SSE4_1)) {
    if (c & bit_PCLMUL) found |= CpuClmul;
    if (c & bit_AES) found |= CpuAesNi;
    // Leaf 7 overwrites all four registers, so the leaf 1 bits in c must be tested first.
    if (__get_cpuid_max(0, nullptr) >= 7 && __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & (1u << 29)))
      found |= CpuShaNi;
  }
#endif
  return found;
}

}  // namespace

uint32_t CpuFeatures() {
  if (!featuresKnown) {
    features = Detect();
    featuresKnown = true;
  }
  return features & featureMask;
}

void MaskCpuFeatures(uint32_t keep) { featureMask = keep; }
