#include "crypt/aes_cbc.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "crypt/cpu_features.h"

namespace {

std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < text.size(); i += 2) bytes.push_back(uint8_t(std::stoul(text.substr(i, 2), nullptr, 16)));
  return bytes;
}

const std::vector<uint8_t> kZeroIv(16, 0);

// The CBC example of NIST SP 800-38A (F.2.2): four blocks.
const std::vector<uint8_t> kCbcKey = Hex("2b7e151628aed2a6abf7158809cf4f3c");
const std::vector<uint8_t> kCbcIv = Hex("000102030405060708090a0b0c0d0e0f");
const std::vector<uint8_t> kCbcCipher =
    Hex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
        "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");
const std::vector<uint8_t> kCbcPlain =
    Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");

class AesCbcTest : public testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override { MaskCpuFeatures(GetParam()); }
  void TearDown() override { MaskCpuFeatures(~0u); }
};

TEST_P(AesCbcTest, DecryptsTheStandardBlock) {
  // FIPS-197, appendix C.1; with a zero IV one CBC block is the plain block cipher.
  AesCbcDecryptor aes;
  aes.Init(1, Hex("000102030405060708090a0b0c0d0e0f").data(), kZeroIv.data());
  std::vector<uint8_t> block = Hex("69c4e0d86a7b0430d8cdb78070b4c55a");
  EXPECT_EQ(aes.DecryptBlocks(block.data(), 16), 16);
  EXPECT_EQ(block, Hex("00112233445566778899aabbccddeeff"));
}

TEST_P(AesCbcTest, ChainsAcrossCallsAndLeavesTrailingBytes) {
  AesCbcDecryptor aes;
  aes.Init(1, kCbcKey.data(), kCbcIv.data());
  // 20 bytes: one block decrypted, four trailing bytes left as they are.
  std::vector<uint8_t> first(kCbcCipher.begin(), kCbcCipher.begin() + 20);
  EXPECT_EQ(aes.DecryptBlocks(first.data(), 20), 16);
  EXPECT_EQ(std::vector<uint8_t>(first.begin(), first.begin() + 16),
            std::vector<uint8_t>(kCbcPlain.begin(), kCbcPlain.begin() + 16));
  EXPECT_EQ(std::vector<uint8_t>(first.begin() + 16, first.end()),
            std::vector<uint8_t>(kCbcCipher.begin() + 16, kCbcCipher.begin() + 20));
  // The next call chains from the first block's ciphertext.
  std::vector<uint8_t> rest(kCbcCipher.begin() + 16, kCbcCipher.end());
  EXPECT_EQ(aes.DecryptBlocks(rest.data(), 16), 16);
  EXPECT_EQ(aes.DecryptBlocks(rest.data() + 16, 32), 32);
  EXPECT_EQ(rest, std::vector<uint8_t>(kCbcPlain.begin() + 16, kCbcPlain.end()));
}

TEST_P(AesCbcTest, NothingToDecrypt) {
  AesCbcDecryptor aes;
  aes.Init(1, kCbcKey.data(), kCbcIv.data());
  uint8_t buffer[16] = {1, 2, 3};
  EXPECT_EQ(aes.DecryptBlocks(nullptr, 16), 0);
  EXPECT_EQ(aes.DecryptBlocks(buffer, 0), 0);
  EXPECT_EQ(aes.DecryptBlocks(buffer, -16), 0);
  EXPECT_EQ(aes.DecryptBlocks(buffer, 15), 0);
  EXPECT_EQ(buffer[0], 1);
  // None of these moved the chain: the first real block still decrypts against the IV.
  std::vector<uint8_t> block(kCbcCipher.begin(), kCbcCipher.begin() + 16);
  aes.DecryptBlocks(block.data(), 16);
  EXPECT_EQ(block, std::vector<uint8_t>(kCbcPlain.begin(), kCbcPlain.begin() + 16));
}

// Long runs go through the eight-block path of the accelerated code; split at every kind of boundary they must
// match the portable code run in one call.
TEST_P(AesCbcTest, LongRunsMatchThePortableCodeWhateverTheSplit) {
  std::vector<uint8_t> cipher(16 * 203);
  uint32_t x = 7;
  for (auto& b : cipher) b = uint8_t((x = x * 1103515245u + 12345u) >> 16);
  std::vector<uint8_t> expected = cipher;
  {
    MaskCpuFeatures(0);
    AesCbcDecryptor aes;
    aes.Init(1, kCbcKey.data(), kCbcIv.data());
    aes.DecryptBlocks(expected.data(), int(expected.size()));
    MaskCpuFeatures(GetParam());
  }
  for (size_t piece : {size_t(16), size_t(48), size_t(128), size_t(144), size_t(1024), cipher.size()}) {
    std::vector<uint8_t> data = cipher;
    AesCbcDecryptor aes;
    aes.Init(1, kCbcKey.data(), kCbcIv.data());
    for (size_t at = 0; at < data.size(); at += piece)
      aes.DecryptBlocks(data.data() + at, int(std::min(piece, data.size() - at)));
    EXPECT_EQ(data, expected) << "pieces of " << piece;
  }
}

TEST_P(AesCbcTest, EmptyPasswordOrSkipSetsNothingUp) {
  AesCbcDecryptor aes;
  aes.Init(1, kCbcKey.data(), kCbcIv.data());
  const uint8_t salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  aes.SetPassword("", salt, true, false);
  aes.SetPassword("", nullptr, false, false);
  aes.SetPassword("secret", salt, true, true);
  std::vector<uint8_t> data = kCbcCipher;
  aes.DecryptBlocks(data.data(), int(data.size()));
  EXPECT_EQ(data, kCbcPlain);
}

TEST(AesCbcDecryptorLifetime, DestructorWipesKeyMaterial) {
  alignas(AesCbcDecryptor) unsigned char storage[sizeof(AesCbcDecryptor)];
  AesCbcDecryptor* aes = new (storage) AesCbcDecryptor;
  aes->Init(1, kCbcKey.data(), kCbcIv.data());
  aes->~AesCbcDecryptor();
  // Only the mode word may remain: chain, round keys, key and IV are zero.
  size_t nonZero = 0;
  for (unsigned char b : storage) nonZero += b != 0;
  EXPECT_LE(nonZero, sizeof(int));
}

INSTANTIATE_TEST_SUITE_P(Paths, AesCbcTest, testing::Values(~0u, 0u), [](const testing::TestParamInfo<uint32_t>& info) {
  return info.param == 0 ? "Portable" : "Accelerated";
});

}  // namespace
