/*
 * Tests the cache of derived keys, first through its store and find functions and then through the
 * decryptor that uses it. The cache is one global object, so the fixture clears it before and
 * after each test, and some tests look straight into its entries and its next index.
 */
#include "crypt/key_cache.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "crypt/aes_cbc.h"

namespace {

const uint8_t kSaltA[8] = {1, 2, 3, 4, 5, 6, 7, 8};
const uint8_t kSaltB[8] = {1, 2, 3, 4, 5, 6, 7, 9};

class KeyCacheTest : public testing::Test {
 protected:
  void SetUp() override { KeyCacheClear(); }
  void TearDown() override { KeyCacheClear(); }

  // Stores a key whose bytes all equal tag, so that a later find shows which store it came from.
  static void Store(const char* password, const uint8_t* salt, bool variant, uint8_t tag) {
    uint8_t key[16], iv[16];
    memset(key, tag, 16);
    // The IV is the complement of the key, so Find can tell that both came from the same entry and
    // were not swapped.
    memset(iv, tag ^ 0xFF, 16);
    KeyCacheStore(password, salt, variant, key, iv);
  }
  // The tag of the matching entry, or -1.
  static int Find(const char* password, const uint8_t* salt, bool variant) {
    uint8_t key[16], iv[16];
    if (!KeyCacheFind(password, salt, variant, key, iv)) return -1;
    EXPECT_EQ(iv[0], key[0] ^ 0xFF);
    return key[0];
  }
};

TEST_F(KeyCacheTest, MatchesOnlyTheSamePasswordSaltAndVariant) {
  Store("password", kSaltA, true, 1);
  struct Case {
    const char* password;
    const uint8_t* salt;
    bool variant;
    int tag;
  };
  // kSaltB differs from kSaltA in its last byte alone, and the passwords include a shorter and a
  // longer one, so a comparison that stops early would fail.
  const Case cases[] = {
      {"password", kSaltA, true, 1},   {"password", kSaltA, false, -1}, {"password", kSaltB, true, -1},
      {"password", nullptr, true, -1}, {"Password", kSaltA, true, -1},  {"passwor", kSaltA, true, -1},
      {"password1", kSaltA, true, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(Find(c.password, c.salt, c.variant), c.tag) << c.password;

  Store("password", nullptr, true, 2);
  EXPECT_EQ(Find("password", nullptr, true), 2);
  EXPECT_EQ(Find("password", kSaltA, true), 1);
}

TEST_F(KeyCacheTest, TheOldestEntryIsReplacedFirst) {
  const char* passwords[] = {"one", "two", "three", "four", "five", "six"};
  for (int i = 0; i < 4; i++) Store(passwords[i], kSaltA, false, uint8_t(10 + i));
  for (int i = 0; i < 4; i++) EXPECT_EQ(Find(passwords[i], kSaltA, false), 10 + i);

  Store(passwords[4], kSaltA, false, 14);
  EXPECT_EQ(Find("one", kSaltA, false), -1);
  EXPECT_EQ(Find("two", kSaltA, false), 11);
  EXPECT_EQ(Find("five", kSaltA, false), 14);

  // "two" was found just before this store and still has to go: the order of storing decides, and
  // a lookup does not renew an entry.
  Store(passwords[5], kSaltA, false, 15);
  EXPECT_EQ(Find("two", kSaltA, false), -1);
  EXPECT_EQ(Find("three", kSaltA, false), 12);
  EXPECT_EQ(Find("six", kSaltA, false), 15);
}

TEST_F(KeyCacheTest, PasswordsThatDoNotFitAreNeverCached) {
  // 127 characters and the terminator make 128 bytes, the longest password that is kept.
  const std::string longest(127, 'a');
  const std::string tooLong(128, 'a');
  Store(longest.c_str(), kSaltA, true, 1);
  Store(tooLong.c_str(), kSaltA, true, 2);
  EXPECT_EQ(Find(longest.c_str(), kSaltA, true), 1);
  EXPECT_EQ(Find(tooLong.c_str(), kSaltA, true), -1);
  // The refused password took no slot, so only one store has moved the index.
  EXPECT_EQ(keyCache.next, 1);
}

TEST_F(KeyCacheTest, ClearWipesPasswords) {
  Store("secret", kSaltA, true, 1);
  KeyCacheClear();
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(keyCache.entries);
  for (size_t i = 0; i < sizeof keyCache.entries; i++) ASSERT_EQ(bytes[i], 0);
  EXPECT_EQ(Find("secret", kSaltA, true), -1);
}

// A repeated password, salt and variant takes the cached key instead of deriving again: a key planted in the
// cache is the one the decryptor then uses.
TEST_F(KeyCacheTest, SetPasswordDerivesOnceThenUsesTheCache) {
  std::vector<uint8_t> cipher(32, 0x42);
  std::vector<uint8_t> first = cipher, second = cipher, third = cipher;
  AesCbcDecryptor a;
  a.SetPassword("secret", kSaltA, true, false);
  a.DecryptBlocks(first.data(), 32);
  ASSERT_EQ(keyCache.next, 1);
  EXPECT_EQ(strcmp(keyCache.entries[0].password, "secret"), 0);

  AesCbcDecryptor b;
  b.SetPassword("secret", kSaltA, true, false);
  b.DecryptBlocks(second.data(), 32);
  EXPECT_EQ(second, first);
  // Still 1, so the second decryptor found the entry and stored nothing new.
  EXPECT_EQ(keyCache.next, 1);

  // One flipped bit in the cached key must change the output. A decryptor that derived the key
  // afresh would give the first result again.
  keyCache.entries[0].key[0] ^= 1;
  AesCbcDecryptor c;
  c.SetPassword("secret", kSaltA, true, false);
  c.DecryptBlocks(third.data(), 32);
  EXPECT_NE(third, first);
}

}  // namespace
