// Archives whose headers are encrypted: the password question, wrong passwords, both key variants and the end
// block whose zero tail is accepted.
#include <string.h>

#include "archive_test_util.h"
#include "crypt/aes_cbc.h"
#include "crypt/key_derivation.h"

namespace {

// Without the end block when `withEnd` is false.
ArchiveWriter EncryptedArchive(const std::string& password, uint8_t cryptVersion, bool withEnd = true) {
  ArchiveWriter writer;
  ArchiveOptions options;
  options.flags = EncryptedHeaders;
  // Version 0 leaves the flag out as well, which gives a header without a version byte.
  if (cryptVersion != 0) {
    options.flags |= HasCryptVersion;
    options.headerCryptVersion = cryptVersion;
  }
  options.headerPassword = password;
  writer.Begin(options);
  writer.AddComment("the comment");
  writer.AddFile("first.txt", "first file");
  PackEntry second;
  second.name = "second.txt";
  second.data = Bytes("second file, also with encrypted data");
  // Only the second entry has a password of its own: the data of first.txt is plain although its
  // header is encrypted.
  second.password = password;
  // Keeps the key variant of the file data in step with that of the headers: 0 and 29 both give 29
  // here, 36 gives 36.
  second.unpackVersion = cryptVersion >= 36 ? 36 : 29;
  writer.Add(second);
  if (withEnd) writer.End();
  return writer;
}

// Lists the file names in archive order and adds "<end>" for an end block. That marker lets a test
// tell an accepted end block from a walk that merely stopped, since ReadBlock gives 0 in both
// cases.
std::vector<std::string> Walk(ArchiveReader& reader) {
  std::vector<std::string> names;
  while (reader.ReadBlock() != 0) {
    if (reader.lastType == FileBlock) names.push_back(reader.fileHead.name);
    if (reader.lastType == EndArchiveBlock) names.push_back("<end>");
    reader.SkipBlock();
  }
  return names;
}

class EncryptedHeadersTest : public ArchiveTest, public ::testing::WithParamInterface<int> {};

TEST_P(EncryptedHeadersTest, RightPasswordReadsEveryBlock) {
  const std::string path = Save(EncryptedArchive("secret", static_cast<uint8_t>(GetParam())));
  ExtractOptions options;
  strcpy(options.password, "secret");
  ArchiveReader reader(&options);
  ASSERT_TRUE(reader.OpenAndIdentify(path.c_str(), nullptr));
  EXPECT_TRUE(reader.encryptedHeaders);
  EXPECT_TRUE(reader.hasComment);
  GrowArray<char> text;
  EXPECT_TRUE(reader.ReadComment(&text, nullptr));
  EXPECT_EQ(std::string(text.Data(), text.Size()), "the comment");
  // Fetching the comment must not disturb the position: the walk still starts at first.txt.
  EXPECT_EQ(Walk(reader), (std::vector<std::string>{"first.txt", "second.txt", "<end>"}));
  EXPECT_TRUE(Scripted().log.empty()) << Scripted().Joined();
  EXPECT_EQ(Scripted().passwordQuestions, 0);
}

// Crypt version 0 (no byte), 29 and 36: the key variant is used from 36 on.
INSTANTIATE_TEST_SUITE_P(Versions, EncryptedHeadersTest, ::testing::Values(0, 29, 36));

TEST_F(ArchiveTest, PasswordIsAskedOnceForEncryptedHeaders) {
  const std::string path = Save(EncryptedArchive("asked", 29));
  Scripted().passwords = {"asked"};
  ExtractOptions options;
  ArchiveReader reader(&options);
  ASSERT_TRUE(reader.OpenAndIdentify(path.c_str(), nullptr));
  // The answer is stored in the options, where the later headers find it, so two files and the end
  // block cost a single question.
  EXPECT_STREQ(options.password, "asked");
  EXPECT_EQ(Walk(reader), (std::vector<std::string>{"first.txt", "second.txt", "<end>"}));
  EXPECT_EQ(Scripted().passwordQuestions, 1);
}

TEST_F(ArchiveTest, WrongPasswordClosesTheArchive) {
  const std::string path = Save(EncryptedArchive("right", 29));
  ExtractOptions options;
  strcpy(options.password, "wrong");
  ArchiveReader reader(&options);
  ASSERT_TRUE(reader.Open(path.c_str(), nullptr));
  // The comment scan reads the first encrypted header already.
  EXPECT_TRUE(reader.Identify(true));
  // Identify still returns true here, so its result alone doesn't show that the archive is usable.
  // Callers have to ask IsOpen as well.
  EXPECT_FALSE(reader.IsOpen());
  EXPECT_TRUE(reader.brokenHeader);
  EXPECT_TRUE(Scripted().HasError("CRC failed in the encrypted file " + path + " (wrong password ?)"))
      << Scripted().Joined();
  EXPECT_EQ(ExitCode(), 3);
  // A closed reader gives 0 like the end of an archive, so a ReadBlock loop simply ends.
  EXPECT_EQ(reader.ReadBlock(), 0);
}

TEST_F(ArchiveTest, NoPasswordForEncryptedHeadersEndsTheRunWithAWarning) {
  // The reader ends the whole process when no password is to be had, so EXPECT_EXIT runs it in a
  // child process. The empty pattern accepts whatever is printed to stderr.
  const std::string path = Save(EncryptedArchive("secret", 29));
  EXPECT_EXIT(
      {
        ArchiveReader reader;
        reader.Open(path.c_str(), nullptr);
        reader.Identify(true);
      },
      ::testing::ExitedWithCode(1), "");
}

// An end block whose decrypted header fails its CRC is accepted when its padded header ends in 7 zero bytes.
// The ciphertext is searched for one whose garbage plaintext reads as such an end block (the file ends after
// it, so a header size beyond the 16 bytes reads nothing more).
std::vector<uint8_t> ZeroTailEndBlock(const char* password, bool zeroTail) {
  const uint8_t salt[8] = {9, 8, 7, 6, 5, 4, 3, 2};
  uint8_t key[16];
  uint8_t iv[16];
  // The false picks the key variant used below version 36, matching the version 29 archive that
  // the block is appended to.
  DeriveKey(password, salt, false, key, iv);
  uint8_t cipher[16] = {};
  for (uint32_t seed = 1;; ++seed) {
    // Only the first nine bytes vary with the seed, each taking 8 bits of the product from a shift
    // of 0, 3, up to 24. The last seven stay fixed, so a hit always has the wanted tail.
    for (int i = 0; i < 9; ++i) cipher[i] = static_cast<uint8_t>((seed * 2654435761u) >> (i * 3));
    // The tail is set in the ciphertext, not in the decrypted header. The counter-example gets 9
    // to 15 there.
    for (int i = 9; i < 16; ++i) cipher[i] = zeroTail ? 0 : static_cast<uint8_t>(i);
    AesCbcDecryptor decryptor;
    // CBC carries the previous cipher block along, so each candidate needs a fresh start from the
    // IV.
    decryptor.Init(1, key, iv);
    uint8_t plain[16];
    // Decryption works in place; the copy keeps the ciphertext, which is what gets written to the
    // archive.
    memcpy(plain, cipher, 16);
    decryptor.DecryptBlocks(plain, 16);
    // The size is little-endian: 0x0D followed by 0x00 gives 13. Below 7 it would not even cover
    // bytes 0 to 6, which hold the fields tested here and the size itself.
    const int size = plain[5] | (plain[6] << 8);
    if (plain[2] == EndArchiveBlock && (plain[3] & ZeroTailAllowed) != 0 && size >= 7) break;
  }
  // The salt goes in front of the ciphertext, 8 + 16 = 24 bytes, since the reader needs it to
  // derive the same key.
  std::vector<uint8_t> block(salt, salt + 8);
  block.insert(block.end(), cipher, cipher + 16);
  return block;
}

TEST_F(ArchiveTest, EndBlockWithZeroTailIsAccepted) {
  for (bool zeroTail : {true, false}) {
    SCOPED_TRACE(zeroTail);
    // Both passes share one test body, so the log and the exit code of one must not leak into the
    // other.
    ScriptedUiReset();
    errorReporter.Reset();
    ArchiveWriter writer = EncryptedArchive("secret", 29, false);
    writer.AddRaw(ZeroTailEndBlock("secret", zeroTail));
    const std::string path = Save(writer);
    ExtractOptions options;
    strcpy(options.password, "secret");
    ArchiveReader reader(&options);
    ASSERT_TRUE(reader.OpenAndIdentify(path.c_str(), nullptr));
    const std::vector<std::string> names = Walk(reader);
    if (zeroTail) {
      EXPECT_EQ(names, (std::vector<std::string>{"first.txt", "second.txt", "<end>"}));
      EXPECT_TRUE(Scripted().log.empty()) << Scripted().Joined();
    } else {
      // Without the zero tail the block counts as a broken header: both files are still listed,
      // but "<end>" is missing and the exit code is 3.
      EXPECT_EQ(names, (std::vector<std::string>{"first.txt", "second.txt"}));
      EXPECT_EQ(ExitCode(), 3);
    }
  }
}

TEST_F(ArchiveTest, CorpusEncryptedHeaders) {
  if (!CorpusPresent()) GTEST_SKIP() << "corpus absent";
  ExtractOptions options;
  strcpy(options.password, "12345678");
  ArchiveReader reader(&options);
  ASSERT_TRUE(reader.OpenAndIdentify(CorpusPath("enc_headers.quz").c_str(), nullptr));
  EXPECT_TRUE(reader.encryptedHeaders);
  const std::vector<std::string> names = Walk(reader);
  // Guards the two index accesses below; whether an end block follows is left open.
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[0], "foo.txt");
  EXPECT_EQ(names[1], "bar.txt");
  EXPECT_EQ(ExitCode(), 0) << Scripted().Joined();
}

}  // namespace
