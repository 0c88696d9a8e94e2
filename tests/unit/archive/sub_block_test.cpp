// Sub-blocks: the comment scan, the comment text in both forms, and the unpacking of sub-block data.
#include <string.h>

#include "archive_test_util.h"
#include "platform/charset.h"

namespace {

struct CommentCase {
  const char* label;
  // Besides building the archive, this pointer is compared with Utf16Comment in the test body to
  // choose how the expected text is converted.
  void (*write)(ArchiveWriter&);
  // The flag expected after OpenAndIdentify. It is kept apart from text because an empty comment
  // is found by the scan and still gives nothing to read.
  bool hasComment;
  std::string text;
};

// The bytes C3 A9 are one accented letter in UTF-8, so a wrong character conversion shows up where
// plain ASCII would hide it. The line break checks that CR and LF both come through unchanged.
const char kText[] = "Setup=install.exe\r\n;comment \xC3\xA9t\xC3\xA9";

void CommentFirst(ArchiveWriter& writer) {
  writer.Begin();
  writer.AddComment(kText);
  writer.AddFile("a.txt", "a");
  writer.End();
}
void Utf16Comment(ArchiveWriter& writer) {
  writer.Begin();
  writer.AddComment(kText, true);
  writer.AddFile("a.txt", "a");
  writer.End();
}
// The scan has to step over a sub-block of another name before it reaches the comment.
void CommentAfterOtherSubBlocks(ArchiveWriter& writer) {
  writer.Begin();
  writer.AddSubBlock("RR", Bytes("recovery"));
  writer.AddComment(kText);
  writer.End();
}
// With a file block in front, the comment must not be reported: the scan does not search past the
// files.
void CommentAfterAFile(ArchiveWriter& writer) {
  writer.Begin();
  writer.AddFile("a.txt", "a");
  writer.AddComment(kText);
  writer.End();
}
void CommentNamedInLowerCase(ArchiveWriter& writer) {
  writer.Begin();
  writer.AddSubBlock("cmt", Bytes(kText));
  writer.End();
}
void EmptyComment(ArchiveWriter& writer) {
  writer.Begin();
  writer.AddComment("");
  writer.End();
}
// Name and data are those of a good comment, so the header CRC alone decides that hasComment stays
// false.
void CommentWithBadHeader(ArchiveWriter& writer) {
  writer.Begin();
  PackEntry entry;
  entry.blockType = SubBlock;
  entry.name = "CMT";
  entry.data = Bytes(kText);
  entry.attributes = 0;
  entry.badHeaderCrc = true;
  writer.Add(entry);
  writer.End();
}
// The prefix goes in before CommentFirst calls Begin, so the archive starts 5000 bytes into the
// file and identification has to search for it.
void ModuleBeforeComment(ArchiveWriter& writer) {
  writer.AddPrefix(std::vector<uint8_t>(5000, 'M'));
  CommentFirst(writer);
}

// WithParamInterface adds just the parameter. ArchiveTest is a test fixture already, and
// TestWithParam would bring in a second Test base.
class CommentTest : public ArchiveTest, public ::testing::WithParamInterface<CommentCase> {};

TEST_P(CommentTest, ScanAndText) {
  const CommentCase& c = GetParam();
  ArchiveWriter writer;
  c.write(writer);
  const std::string path = Save(writer);
  ArchiveReader reader;
  ASSERT_TRUE(reader.OpenAndIdentify(path.c_str(), nullptr));
  EXPECT_EQ(reader.hasComment, c.hasComment);
  // Taken after identification, which has already done the comment scan, so that the later
  // comparison covers ReadComment alone.
  const int64_t position = reader.Tell();
  GrowArray<char> text;
  GrowArray<WideChar> wide;
  EXPECT_EQ(reader.ReadComment(&text, &wide), !c.text.empty());
  // A UTF-16 comment comes out in the ANSI code page, an 8-bit one as stored (both UTF-8 on POSIX).
  std::string expected = c.text;
  std::u16string expectedWide = Utf8ToUtf16(c.text);
  char converted[1024] = {};
  WideChar convertedWide[1024] = {};
  // The case is recognised by its writer function. For UTF-16 the 8-bit form is the converted one;
  // for the other cases the wide form is, so the expected value goes through the same conversion
  // as the reader's.
  if (c.write == Utf16Comment) {
    WideToAnsi(expectedWide.c_str(), converted, sizeof converted);
    expected = converted;
  } else {
    AnsiToWide(c.text.c_str(), convertedWide, 1024);
    expectedWide = convertedWide;
  }
  EXPECT_EQ(std::string(text.Data(), text.Size()), expected);
  // The comment read is a side trip: the walk goes on where it was.
  EXPECT_EQ(reader.Tell(), position);
  // The terminating zero lies just past Size and is not counted in it. Cases without text skip
  // this, as ReadComment returned false and no terminator is expected.
  if (!c.text.empty()) {
    EXPECT_EQ(text.Data()[text.Size()], 0);
    EXPECT_EQ(std::u16string(wide.Data()), expectedWide);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Comments, CommentTest,
    ::testing::Values(CommentCase{"First", CommentFirst, true, kText},
                      CommentCase{"Utf16GivesTheSameText", Utf16Comment, true, kText},
                      CommentCase{"AfterOtherSubBlocks", CommentAfterOtherSubBlocks, true, kText},
                      CommentCase{"AfterAFileIsNotFound", CommentAfterAFile, false, ""},
                      CommentCase{"NameIsCaseSensitive", CommentNamedInLowerCase, false, ""},
                      CommentCase{"Empty", EmptyComment, true, ""},
                      CommentCase{"BadHeaderIsNoComment", CommentWithBadHeader, false, ""},
                      CommentCase{"InsideAModule", ModuleBeforeComment, true, kText}),
    [](const ::testing::TestParamInfo<CommentCase>& info) { return std::string(info.param.label); });

TEST_F(ArchiveTest, CommentWithBadDataCrcIsDropped) {
  PackEntry entry;
  entry.blockType = SubBlock;
  entry.name = "CMT";
  entry.data = Bytes("comment");
  entry.attributes = 0;
  // The CRC given here is stored in place of the right one, so the header is sound and the
  // mismatch appears once the data has been read.
  entry.crcGiven = true;
  entry.dataCrc = 0x12345678;
  const std::string path = SaveEntry(entry);
  ArchiveReader reader;
  ASSERT_TRUE(reader.OpenAndIdentify(path.c_str(), nullptr));
  GrowArray<char> text;
  EXPECT_FALSE(reader.ReadComment(&text, nullptr));
  EXPECT_EQ(text.Size(), 0u);
  // Entry 1137 has no text: nothing is shown, the code is merged all the same.
  EXPECT_TRUE(Scripted().log.empty());
  EXPECT_EQ(ExitCode(), 3);
}

TEST_F(ArchiveTest, SubBlockWithBadHeaderIsNamedAndRefused) {
  PackEntry entry;
  entry.blockType = SubBlock;
  entry.name = "ACL";
  entry.data = Bytes("descriptor");
  entry.badHeaderCrc = true;
  ArchiveWriter writer;
  writer.Begin();
  writer.AddFile("a.txt", "a");
  writer.Add(entry);
  writer.End();
  const std::string path = Save(writer);
  ArchiveReader reader;
  ASSERT_TRUE(reader.OpenAndIdentify(path.c_str(), nullptr));
  // A bad header CRC does not stop the search: the block is still returned, and what marks it is
  // the altered name.
  EXPECT_GT(reader.FindBlock(SubBlock), 0);
  EXPECT_STREQ(reader.subHead.name, "ACL- ???");
  EXPECT_TRUE(Scripted().HasError("The file \"ACL- ???\" header is corrupt")) << Scripted().Joined();
  // The code is 1 after the header error and 3 after the refused unpacking below. Checking it at
  // both points shows that each step reports by itself.
  EXPECT_EQ(ExitCode(), 1);
  GrowArray<uint8_t> data;
  EXPECT_FALSE(reader.UnpackSubBlock(&data, nullptr));
  EXPECT_EQ(ExitCode(), 3);
}

// result is what UnpackSubBlock should return, output whether the content should arrive in the
// array. A refused sub-block must leave the array empty.
struct UnpackCase {
  const char* label;
  uint8_t method;
  uint8_t version;
  uint16_t flags;
  bool result;
  bool output;
};

class UnpackSubBlockTest : public ArchiveTest, public ::testing::WithParamInterface<UnpackCase> {};

TEST_P(UnpackSubBlockTest, VersionMethodAndData) {
  const UnpackCase& c = GetParam();
  PackEntry entry;
  entry.blockType = SubBlock;
  entry.name = "STM";
  entry.data = Bytes("stream content");
  // Four bytes, the characters ':' and 's' as 16-bit little-endian units, which puts 's' at index
  // 2 in the check below.
  entry.subBlockData = {':', 0, 's', 0};
  entry.method = c.method;
  entry.unpackVersion = c.version;
  entry.flags = c.flags;
  const std::string path = SaveEntry(entry);
  ArchiveReader reader;
  ASSERT_TRUE(reader.OpenAndIdentify(path.c_str(), nullptr));
  ASSERT_GT(reader.ReadBlock(), 0);
  EXPECT_EQ(reader.subHead.subBlockData.Size(), 4u);
  EXPECT_EQ(reader.subHead.subBlockData[2], 's');
  GrowArray<uint8_t> data;
  EXPECT_EQ(reader.UnpackSubBlock(&data, nullptr), c.result);
  if (c.output) {
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data.Data()), data.Size()), "stream content");
  } else {
    EXPECT_EQ(data.Size(), 0u);
  }
  // Holds for the refused cases too: an unsupported version or method, or a missing password,
  // returns false without touching the exit code.
  EXPECT_EQ(ExitCode(), 0);
}

// Versions 20 and 29 pass and 37 is refused with the same stored method. Method '6' is refused at
// version 29, so the version check and the method check are each tested alone.
INSTANTIATE_TEST_SUITE_P(Cases, UnpackSubBlockTest,
                         ::testing::Values(UnpackCase{"Stored", '0', 29, 0, true, true},
                                           UnpackCase{"Version20", '0', 20, 0, true, true},
                                           UnpackCase{"NewerVersion", '0', 37, 0, false, false},
                                           UnpackCase{"UnknownMethod", '6', 29, 0, false, false},
                                           // No password: refused without a report.
                                           UnpackCase{"EncryptedWithoutPassword", '0', 29, Encrypted, false,
                                                      false}),
                         [](const ::testing::TestParamInfo<UnpackCase>& info) {
                           return std::string(info.param.label);
                         });

TEST_F(ArchiveTest, EncryptedSubBlockIsDecryptedWithTheOptionsPassword) {
  PackEntry entry;
  entry.blockType = SubBlock;
  entry.name = "CMT";
  entry.attributes = 0;
  // 51 bytes make three full 16-byte AES blocks and three bytes more. Both the chaining between
  // blocks and the cut back to the real length must work for the text to match.
  entry.data = Bytes("a secret comment that spans more than one AES block");
  entry.password = "pw";
  entry.hasSalt = true;
  // Exactly eight bytes are copied; the terminator of the literal is not part of the salt.
  memcpy(entry.salt, "12345678", 8);
  const std::string path = SaveEntry(entry);
  ExtractOptions options;
  strcpy(options.password, "pw");
  // The reader is given the address of options, which is declared first and therefore outlives it.
  ArchiveReader reader(&options);
  ASSERT_TRUE(reader.OpenAndIdentify(path.c_str(), nullptr));
  GrowArray<char> text;
  EXPECT_TRUE(reader.ReadComment(&text, nullptr));
  EXPECT_EQ(std::string(text.Data(), text.Size()), "a secret comment that spans more than one AES block");
}

TEST_F(ArchiveTest, SubBlockUnpacksIntoAFile) {
  ArchiveWriter writer;
  writer.Begin();
  writer.AddSubBlock("STM", Bytes("file content"));
  writer.End();
  const std::string path = Save(writer);
  ArchiveReader reader;
  ASSERT_TRUE(reader.OpenAndIdentify(path.c_str(), nullptr));
  ASSERT_GT(reader.ReadBlock(), 0);
  const std::string outPath = PathOf("stream.out");
  DiskFile out;
  ASSERT_TRUE(out.Create(outPath.c_str(), nullptr));
  // With no array and a file instead, the unpacked data goes to disk.
  EXPECT_TRUE(reader.UnpackSubBlock(nullptr, &out));
  // Closed before the file is opened again, so that nothing still pending is missing from the read
  // below.
  out.Close();
  FILE* file = fopen(outPath.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  char buffer[64] = {};
  // The buffer holds 64 bytes and 12 are expected, so surplus output would be read as well and
  // fail the comparison.
  const size_t got = fread(buffer, 1, sizeof buffer, file);
  fclose(file);
  EXPECT_EQ(std::string(buffer, got), "file content");
}

TEST_F(ArchiveTest, CorpusCompressedComment) {
  // GTEST_SKIP returns from the test, so nothing below runs without the corpus files.
  if (!CorpusPresent()) GTEST_SKIP() << "corpus absent";
  ArchiveReader reader;
  ASSERT_TRUE(reader.OpenAndIdentify(CorpusPath("comment_lz.quz").c_str(), nullptr));
  EXPECT_TRUE(reader.hasComment);
  GrowArray<char> text;
  EXPECT_TRUE(reader.ReadComment(&text, nullptr));
  EXPECT_EQ(text.Size(), 29u);
  EXPECT_EQ(ExitCode(), 0) << Scripted().Joined();
}

}  // namespace
