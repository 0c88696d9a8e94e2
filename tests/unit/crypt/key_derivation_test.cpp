/*
 * These tests check the derivation of a 16-byte key and IV from a password and salt by computing
 * the same result in independent ways. HashInput builds the bytes hashed in each round.
 * ReferenceDerivation runs the rounds on the reference SHA-1, while StepwiseDerivation runs them
 * through Sha1Update, so the tests can tell an intact input from one altered on the way. The
 * fixture sets the CPU feature mask before each test and restores it afterwards, so each test runs
 * once per code path. The last test checks the result end to end by decrypting a stored header.
 */
#include "crypt/key_derivation.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "crypt/aes_cbc.h"
#include "crypt/cpu_features.h"
#include "crypt/crc32.h"
#include "crypt/key_cache.h"
#include "crypt/sha1.h"
#include "platform/charset.h"
#include "reference_sha1.h"

namespace {

// 0x40000 rounds divided by 0x4000 gives 16 sampling points, one for each IV byte. The highest
// round number, 0x3FFFF, fits in the three counter bytes.
constexpr uint32_t kRounds = 0x40000;

struct Derived {
  std::array<uint8_t, 16> key{};
  std::array<uint8_t, 16> iv{};
  bool operator==(const Derived& other) const { return key == other.key && iv == other.iv; }
};

const std::vector<uint8_t> kSalt = {0x5A, 0x01, 0xFE, 0x33, 0x80, 0x00, 0x7F, 0xC4};

// The password's UTF-16 units, little-endian, then the salt.
std::vector<uint8_t> HashInput(const std::string& password, const std::vector<uint8_t>& salt) {
  // The extra element holds the terminator. The loop below stops at it, so an empty password
  // contributes no units and leaves only the salt.
  std::vector<WideChar> wide(password.size() + 1);
  EXPECT_TRUE(AnsiToWide(password.c_str(), wide.data(), wide.size()));
  std::vector<uint8_t> input;
  for (size_t i = 0; i < 127 && wide[i] != 0; i++) {
    input.push_back(uint8_t(wide[i]));
    input.push_back(uint8_t(wide[i] >> 8));
  }
  input.insert(input.end(), salt.begin(), salt.end());
  return input;
}

// Each word goes out lowest byte first: 0x01020304 becomes 04 03 02 01. Four words fill the key
// and the fifth is not used here; the IV already collected in out passes through unchanged.
Derived FromDigest(const std::array<uint32_t, 5>& digest, Derived out) {
  for (int i = 0; i < 4; i++)
    for (int b = 0; b < 4; b++) out.key[4 * i + b] = uint8_t(digest[i] >> (8 * b));
  return out;
}

// The rounds on the plain reference SHA-1: right whenever no update alters the input. Kept per input, since
// every case runs once per code path.
Derived ReferenceDerivation(const std::vector<uint8_t>& input) {
  static std::map<std::vector<uint8_t>, Derived> known;
  if (auto found = known.find(input); found != known.end()) return found->second;
  reference::Sha1 sha;
  Derived out;
  for (uint32_t i = 0; i < kRounds; i++) {
    sha.Update(input);
    const uint8_t counter[3] = {uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16)};
    sha.Update(counter, 3);
    // Final works on a copy, so sampling does not disturb the running hash. Rounds 0, 0x4000, up
    // to 0x3C000 each give one IV byte, the low byte of the fifth state word, taken after the
    // round's counter has been added.
    if (i % 0x4000 == 0) out.iv[i / 0x4000] = uint8_t(sha.Final()[4]);
  }
  return known[input] = FromDigest(sha.Final(), out);
}

// The rounds through Sha1Update on one input buffer, which the older rule may alter as it goes.
Derived StepwiseDerivation(std::vector<uint8_t> input, bool preserve) {
  Sha1Context context;
  Sha1Init(&context);
  Derived out;
  for (uint32_t i = 0; i < kRounds; i++) {
    Sha1Update(&context, input.data(), uint32_t(input.size()), preserve);
    uint8_t counter[3] = {uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16)};
    Sha1Update(&context, counter, 3, preserve);
    if (i % 0x4000 == 0) {
      // Sha1Final is given a copy, as finishing the running context would end the hash that later
      // rounds still have to extend.
      Sha1Context copy = context;
      uint32_t digest[5];
      Sha1Final(&copy, digest, preserve);
      out.iv[i / 0x4000] = uint8_t(digest[4]);
    }
  }
  uint32_t digest[5];
  Sha1Final(&context, digest, preserve);
  return FromDigest({digest[0], digest[1], digest[2], digest[3], digest[4]}, out);
}

Derived Derive(const std::string& password, const std::vector<uint8_t>& salt, bool preserve) {
  Derived out;
  // DeriveKey gets no length for the salt, only a pointer, so an unsalted case is expressed as a
  // null pointer and not as an empty buffer.
  DeriveKey(password.c_str(), salt.empty() ? nullptr : salt.data(), preserve, out.key.data(), out.iv.data());
  return out;
}

class KeyDerivationTest : public testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override { MaskCpuFeatures(GetParam()); }
  // The mask outlives a single test, so it is set back to all features for whatever test runs
  // next.
  void TearDown() override { MaskCpuFeatures(~0u); }
};

TEST_P(KeyDerivationTest, PlainStreamWheneverTheInputStaysIntact) {
  struct Case {
    std::string password;
    bool salted;
    bool preserve;
  };
  const std::string sixty(60, 'k');
  // With preserve off, the inputs are at most 64 bytes: 28 characters give 56 bytes plus 8 of
  // salt. Such an update never hashes a block in place, since its first bytes go to complete the
  // context's buffer and fewer than 64 can remain. The 128-byte input of sixty characters would be
  // altered, so it is listed only with preserve on.
  const Case cases[] = {
      {"password", true, true}, {"password", true, false}, {"password", false, true},
      {"p", false, false},      {sixty, true, true},       {std::string(28, 'q'), true, false},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> salt = c.salted ? kSalt : std::vector<uint8_t>{};
    EXPECT_EQ(Derive(c.password, salt, c.preserve), ReferenceDerivation(HashInput(c.password, salt)))
        << c.password.size() << " characters, salted " << c.salted << ", preserve " << c.preserve;
  }
}

// 60 characters and a salt make a 128-byte input: every update hashes one of its blocks in place.
TEST_P(KeyDerivationTest, OlderRuleHashesTheAlteredInput) {
  const std::string password(60, 'k');
  const std::vector<uint8_t> input = HashInput(password, kSalt);
  const Derived older = Derive(password, kSalt, false);
  EXPECT_EQ(older, StepwiseDerivation(input, false));
  // Shows that the rule matters for this input. Without it, the comparison above would also pass
  // if neither side ever altered anything.
  EXPECT_FALSE(older == Derive(password, kSalt, true));
}

TEST_P(KeyDerivationTest, OnlyTheFirst127UnitsTakePart) {
  for (bool preserve : {true, false})
    EXPECT_EQ(Derive(std::string(200, 'x'), kSalt, preserve), Derive(std::string(127, 'x'), kSalt, preserve));
  // The pair 127 and 126 pins the limit from below: the 127th unit must still change the result.
  EXPECT_FALSE(Derive(std::string(127, 'x'), kSalt, true) == Derive(std::string(126, 'x'), kSalt, true));
}

TEST_P(KeyDerivationTest, HashesUtf16UnitsNotBytes) {
  // The string holds two bytes above 0x7F, so hashing its raw bytes would not match the converted
  // units that HashInput builds.
  const std::string password = "p\xC3\xA4ss";
  EXPECT_EQ(Derive(password, kSalt, true), ReferenceDerivation(HashInput(password, kSalt)));
}

// An archive made by another packer: the first header after the archive header is encrypted with the password
// "12345678" and the salt stored before it, under the older rule (no crypt version recorded). Decrypted, it must
// be a file block whose header CRC holds.
TEST_P(KeyDerivationTest, DecryptsAHeaderOfARealArchive) {
  FILE* file = fopen(QUZ_SOURCE_DIR "/../shared/corpus/enc_headers.quz", "rb");
  if (file == nullptr) GTEST_SKIP() << "corpus absent";
  std::vector<uint8_t> archive(4096);
  archive.resize(fread(archive.data(), 1, archive.size(), file));
  fclose(file);
  // Guards the fixed offsets used below: 8 salt bytes at 20, then 64 encrypted bytes from 28.
  ASSERT_GT(archive.size(), 28u + 64u);
  const std::vector<uint8_t> salt(archive.begin() + 20, archive.begin() + 28);
  std::vector<uint8_t> header(archive.begin() + 28, archive.begin() + 28 + 64);

  // Starts without cached keys, so that a key left by the run on the other code path cannot stand
  // in for this one.
  KeyCacheClear();
  AesCbcDecryptor aes;
  aes.SetPassword("12345678", salt.data(), false, false);
  // Only the first block is decrypted at this point, because the header's size is stored inside
  // it, in bytes 5 and 6.
  ASSERT_EQ(aes.DecryptBlocks(header.data(), 16), 16);
  EXPECT_EQ(header[2], 0x74);
  const size_t size = header[5] | header[6] << 8;
  // The size field itself ends at byte 7, and 64 is all that was copied from the archive. Both
  // limits must hold before the size is used as a length.
  ASSERT_GE(size, 7u);
  ASSERT_LE(size, 64u);
  // Rounds up to whole blocks and leaves out the one already done: a size of 45 gives 48 - 16 = 32
  // more bytes. The same object has to be used, as CBC chains this call to the last encrypted
  // block of the first.
  aes.DecryptBlocks(header.data() + 16, int((size + 15) / 16 * 16 - 16));
  // The CRC covers the header from byte 2 on, and its low 16 bits are stored in the two bytes
  // before that.
  const uint32_t crc = ~Crc32Update(0xFFFFFFFFu, header.data() + 2, uint32_t(size - 2));
  EXPECT_EQ(crc & 0xFFFF, uint32_t(header[0] | header[1] << 8));
  KeyCacheClear();
}

INSTANTIATE_TEST_SUITE_P(Paths, KeyDerivationTest, testing::Values(~0u, 0u),
                         [](const testing::TestParamInfo<uint32_t>& info) {
                           return info.param == 0 ? "Portable" : "Accelerated";
                         });

}  // namespace
