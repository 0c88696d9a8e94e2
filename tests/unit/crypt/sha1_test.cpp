/*
 * These tests check the SHA-1 code under two CPU feature masks, both for its digests and for what
 * it does to the caller's buffer. Known digests are compared first, with the message fed in pieces
 * of several sizes. The second test splits a message between a part-filled context and one more
 * update, then compares the digest with the reference and the buffer with the expected alteration.
 * Since an update with preserve off may write to its input, each run hashes a fresh copy.
 */
#include "crypt/sha1.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "crypt/cpu_features.h"
#include "reference_sha1.h"

namespace {

// Needs at least five words. It turns both the raw digest array and the listed words into one
// comparable type.
std::array<uint32_t, 5> Digest(const std::vector<uint32_t>& words) {
  std::array<uint32_t, 5> d{};
  for (int i = 0; i < 5; i++) d[i] = words[i];
  return d;
}

// The same size and seed give the same bytes on each run, and different seeds keep the head and
// the data distinct.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> data(size);
  for (auto& b : data) {
    seed = seed * 1103515245u + 12345u;
    b = uint8_t(seed >> 16);
  }
  return data;
}

class Sha1Test : public testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override { MaskCpuFeatures(GetParam()); }
  void TearDown() override { MaskCpuFeatures(~0u); }
};

TEST_P(Sha1Test, StandardExamples) {
  struct Case {
    std::string message;
    size_t repeat;
    std::vector<uint32_t> digest;
  };
  const Case cases[] = {
      {"abc", 1, {0xA9993E36, 0x4706816A, 0xBA3E2571, 0x7850C26C, 0x9CD0D89D}},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       1,
       {0x84983E44, 0x1C3BD26E, 0xBAAE4AA1, 0xF95129E5, 0xE54670F1}},
      {"a", 1000000, {0x34AA973C, 0xD4C4DAA4, 0xF61EEB2B, 0xDBAD2731, 0x6534016F}},
      {"", 1, {0xDA39A3EE, 0x5E6B4B0D, 0x3255BFEF, 0x95601890, 0xAFD80709}},
  };
  for (const Case& c : cases) {
    std::string text;
    for (size_t i = 0; i < c.repeat; i++) text += c.message;
    for (bool preserve : {true, false}) {
      // Whole, and in uneven pieces that leave the buffer part-filled between calls.
      for (size_t piece : {text.size(), size_t(1), size_t(63), size_t(1000)}) {
        // Copied anew for each run, as the previous one may have altered its data with preserve
        // off.
        std::vector<uint8_t> data(text.begin(), text.end());
        Sha1Context context;
        Sha1Init(&context);
        // For the empty message piece is 0, but the loop is never entered, so a step of 0 cannot
        // hang it.
        for (size_t at = 0; at < data.size(); at += piece) {
          const size_t n = std::min(piece, data.size() - at);
          Sha1Update(&context, data.data() + at, uint32_t(n), preserve);
        }
        uint32_t digest[5];
        Sha1Final(&context, digest, preserve);
        EXPECT_EQ(Digest({digest, digest + 5}), Digest(c.digest))
            << c.message.substr(0, 10) << " pieces of " << piece << " preserve " << preserve;
      }
    }
  }
}

// Which parts of the caller's data an update alters: only whole blocks hashed where they lie, never the bytes
// that complete the context's buffer or the tail left in it.
TEST_P(Sha1Test, UpdateAltersOnlyBlocksHashedInPlace) {
  struct Case {
    size_t buffered;  // bytes already in the context
    size_t size;
    std::vector<size_t> alteredAt;
  };
  // The first bytes always go through the context's buffer, even when it is empty, so 0+128 alters
  // only the block at 64. For 10+187, 54 bytes complete the buffer, blocks at 54 and 118 are
  // hashed in place, and the 5 bytes from 182 stay buffered.
  const Case cases[] = {
      {0, 63, {}},   {0, 64, {}},          {0, 127, {}}, {0, 128, {64}},
      {63, 65, {1}}, {10, 187, {54, 118}}, {1, 64, {}},  {20, 300, {44, 108, 172, 236}},
  };
  for (const Case& c : cases) {
    for (bool preserve : {true, false}) {
      const std::vector<uint8_t> head = Pattern(c.buffered, 1);
      const std::vector<uint8_t> original = Pattern(c.size, 2);
      std::vector<uint8_t> data = original;
      // The first update gets a copy, so that head remains usable for building the whole message
      // below.
      std::vector<uint8_t> headCopy = head;
      Sha1Context context;
      Sha1Init(&context);
      Sha1Update(&context, headCopy.data(), uint32_t(headCopy.size()), preserve);
      Sha1Update(&context, data.data(), uint32_t(data.size()), preserve);
      uint32_t digest[5];
      Sha1Final(&context, digest, preserve);

      std::vector<uint8_t> whole = head;
      whole.insert(whole.end(), original.begin(), original.end());
      // The digest must be right in both modes: altering a block may only affect those who read
      // the buffer later.
      EXPECT_EQ(Digest({digest, digest + 5}), reference::Sha1Of(whole)) << c.buffered << "+" << c.size;

      std::vector<uint8_t> expected = original;
      if (!preserve) {
        for (size_t at : c.alteredAt) {
          // An altered block holds the last 16 schedule words in place of its message bytes, each
          // stored lowest byte first. The schedule comes from the original data, since the block
          // in data has already been overwritten.
          const std::array<uint32_t, 80> w = reference::Schedule(original.data() + at);
          for (int s = 0; s < 16; s++)
            for (int b = 0; b < 4; b++) expected[at + 4 * s + b] = uint8_t(w[64 + s] >> (8 * b));
        }
      }
      EXPECT_EQ(data, expected) << c.buffered << "+" << c.size << " preserve " << preserve;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, Sha1Test, testing::Values(~0u, 0u), [](const testing::TestParamInfo<uint32_t>& info) {
  return info.param == 0 ? "Portable" : "Accelerated";
});

}  // namespace
