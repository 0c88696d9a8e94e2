// The compressed wide form of names in file headers: units coded against the 8-bit name that precedes them.
#include "archive/archive_format.h"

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
