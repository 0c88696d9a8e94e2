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

void DecodeWideName(const uint8_t* encoded, int encodedSize, const uint8_t* reference, int referenceSize,
                    WideChar* output, int capacity) {
  if (capacity <= 0) return;
  int in = 0;
  int out = 0;
  // Damaged names may end in the middle of a code: the missing bytes read as 0.
  auto next = [&]() -> unsigned { return in < encodedSize ? encoded[in++] : 0u; };
  auto referenceAt = [&](int i) -> unsigned { return i < referenceSize ? reference[i] : 0u; };

  const unsigned high = next();
  unsigned flags = 0;
  int flagBits = 0;
  while (in < encodedSize && out < capacity) {
    if (flagBits == 0) {
      flags = next();
      flagBits = 8;
    }
    switch (flags >> 6) {
      case 0:
        output[out++] = static_cast<WideChar>(next());
        break;
      case 1:
        output[out++] = static_cast<WideChar>(next() + (high << 8));
        break;
      case 2: {
        const unsigned low = next();
        output[out++] = static_cast<WideChar>(low | (next() << 8));
        break;
      }
      default: {
        const unsigned length = next();
        if ((length & 0x80) != 0) {
          const unsigned correction = next();
          for (unsigned n = (length & 0x7F) + 2; n > 0 && out < capacity; --n, ++out) {
            output[out] = static_cast<WideChar>(((referenceAt(out) + correction) & 0xFF) + (high << 8));
          }
        } else {
          for (unsigned n = length + 2; n > 0 && out < capacity; --n, ++out) {
            output[out] = static_cast<WideChar>(referenceAt(out));
          }
        }
        break;
      }
    }
    flags = (flags << 2) & 0xFF;
    flagBits -= 2;
  }
  if (out >= capacity) out = capacity - 1;
  output[out] = 0;
}
