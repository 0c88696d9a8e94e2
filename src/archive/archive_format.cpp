#include "archive/archive_format.h"

namespace {

// The marker's bytes, each xor-ed with the mask; unmasked only at run time (see archive_format.h).
constexpr uint8_t kMaskedMarker[kMarkerSize] = {0x51 ^ 0xA5, 0x75 ^ 0xA5, 0x7A ^ 0xA5, 0x21 ^ 0xA5,
                                                0x1A ^ 0xA5, 0x07 ^ 0xA5, 0x00 ^ 0xA5};
volatile uint8_t markerMask = 0xA5;

}  // namespace

uint8_t MarkerByte(int index) { return static_cast<uint8_t>(kMaskedMarker[index] ^ markerMask); }

bool IsMarkerAt(const uint8_t* data) {
  for (int i = 0; i < kMarkerSize; ++i) {
    if (data[i] != MarkerByte(i)) return false;
  }
  return true;
}

int64_t AddSizes(int64_t total, int64_t size) {
  int64_t sum = 0;
  if (__builtin_add_overflow(total, size, &sum)) return size < 0 ? INT64_MIN : INT64_MAX;
  return sum;
}
