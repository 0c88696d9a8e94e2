// A plain SHA-1 straight from FIPS 180 (80-word schedule, no shortcuts), sharing nothing with the code under
// test; the crypt tests check against it.
#pragma once

#include <stdint.h>

#include <algorithm>
#include <array>
#include <vector>

namespace reference {

// n must lie between 1 and 31, because a shift by 32 is undefined. The callers use 1, 5 and 30.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The message schedule of one 64-byte block.
inline std::array<uint32_t, 80> Schedule(const uint8_t* block) {
  std::array<uint32_t, 80> w{};
  for (int t = 0; t < 16; t++)
    w[t] = uint32_t(block[4 * t]) << 24 | uint32_t(block[4 * t + 1]) << 16 | uint32_t(block[4 * t + 2]) << 8 |
           block[4 * t + 3];
  // Words 64 to 79 matter outside this class too: the SHA-1 test expects to find them in a block
  // that was hashed in place.
  for (int t = 16; t < 80; t++) w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
  return w;
}

class Sha1 {
 public:
  // A block is compressed as soon as it is full, so used_ stays below 64 between calls. With 60
  // bytes held and 10 more given, 4 complete the block and 6 start the next one.
  void Update(const uint8_t* data, size_t size) {
    length_ += size;
    while (size != 0) {
      const size_t n = std::min(size, size_t(64) - used_);
      std::copy(data, data + n, block_ + used_);
      used_ += n;
      data += n;
      size -= n;
      if (used_ == 64) {
        Compress();
        used_ = 0;
      }
    }
  }
  void Update(const std::vector<uint8_t>& data) { Update(data.data(), data.size()); }

  // The five state words of the digest; the object can go on hashing.
  std::array<uint32_t, 5> Final() const {
    Sha1 copy = *this;
    // Taken from the message length before padding, which also goes through Update and is counted
    // there.
    const uint64_t bits = length_ * 8;
    const uint8_t one = 0x80, zero = 0;
    // Three message bytes get 0x80 and 52 zeros to reach 56. If 56 were already used, the zeros
    // would first finish that block and then fill 56 bytes of another.
    copy.Update(&one, 1);
    while (copy.used_ != 56) copy.Update(&zero, 1);
    // The eight length bytes, highest first, bring the block to exactly 64. The last compression
    // therefore happens inside Update, and h_ is final afterwards.
    for (int i = 7; i >= 0; i--) {
      const uint8_t b = uint8_t(bits >> (8 * i));
      copy.Update(&b, 1);
    }
    return copy.h_;
  }

 private:
  void Compress() {
    const std::array<uint32_t, 80> w = Schedule(block_);
    uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4];
    for (int t = 0; t < 80; t++) {
      uint32_t f, k;
      if (t < 20) {
        f = (b & c) | (~b & d);
        k = 0x5A827999u;
      } else if (t < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1u;
      } else if (t < 60) {
        f = (b & c) | (b & d) | (c & d);
        k = 0x8F1BBCDCu;
      } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6u;
      }
      const uint32_t next = Rotl(a, 5) + f + e + k + w[t];
      e = d;
      d = c;
      c = Rotl(b, 30);
      b = a;
      a = next;
    }
    // The result is added to the previous state, which is what chains the blocks together.
    h_[0] += a;
    h_[1] += b;
    h_[2] += c;
    h_[3] += d;
    h_[4] += e;
  }

  std::array<uint32_t, 5> h_ = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
  uint8_t block_[64] = {};
  size_t used_ = 0;
  uint64_t length_ = 0;
};

inline std::array<uint32_t, 5> Sha1Of(const std::vector<uint8_t>& message) {
  Sha1 sha;
  sha.Update(message);
  return sha.Final();
}

}  // namespace reference
