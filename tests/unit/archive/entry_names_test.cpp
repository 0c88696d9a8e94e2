// Names in file headers: the compressed wide form, UTF-8 names and the clean-up of slashes and flags.
#include <string.h>

#include "archive_test_util.h"
#include "platform/charset.h"

namespace {

std::u16string Decode(const std::vector<uint8_t>& encoded, const std::string& reference, int capacity = 1024) {
  std::vector<WideChar> out(static_cast<size_t>(capacity) + 1, 0xFFFF);
  DecodeWideName(encoded.data(), static_cast<int>(encoded.size()), reinterpret_cast<const uint8_t*>(reference.data()),
                 static_cast<int>(reference.size()), out.data(), capacity);
  return std::u16string(out.data());
}

struct WideNameCase {
  const char* label;
  std::vector<uint8_t> encoded;
  std::string reference;
  std::u16string expected;
};

class WideNameTest : public ::testing::TestWithParam<WideNameCase> {};

TEST_P(WideNameTest, DecodesEachCode) {
  const WideNameCase& c = GetParam();
  EXPECT_EQ(Decode(c.encoded, c.reference), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, WideNameTest,
    ::testing::Values(
        // high byte, flags 00 00 00 00: four single bytes
        WideNameCase{"ZeroExtended", {0x00, 0x00, 'a', 'b', 'c', 'd'}, "", u"abcd"},
        // flags 01: low byte under the high byte 0x30
        WideNameCase{"HighByte", {0x30, 0x50, 0x42, 0x44}, "", u"\u3042\u3044"},
        // flags 10: two bytes little-endian
        WideNameCase{"TwoBytes", {0x00, 0x80, 0x2C, 0x6F}, "", u"\u6F2C"},
        // flags 11 with L = 1: three reference bytes as they are
        WideNameCase{"CopyReference", {0x00, 0xC0, 0x01}, "xyz", u"xyz"},
        // L = 0x81, C = 0x10, high byte 0: 0x61 0x62 0x63 become 0x71 0x72 0x73
        WideNameCase{"CorrectedReference", {0x00, 0xC0, 0x81, 0x10}, "abc", u"qrs"},
        WideNameCase{"CorrectedUnderHighByte", {0x30, 0xC0, 0x80, 0x01}, "AB", u"\u3042\u3043"},
        // A copy reads the reference at the output index, so a mixed name continues where the copy left off.
        WideNameCase{"MixedCodes", {0x30, 0x70, 0x42, 0x00, 'x', 'y'}, "?ab", u"\u3042abxy"},
        // A code cut off by the end of the field reads zeros for its missing bytes.
        WideNameCase{"CutShort", {0x00, 0x80, 0x41}, "", u"A"},
        WideNameCase{"Empty", {}, "", u""},
        WideNameCase{"OnlyHighByte", {0x30}, "", u""}),
    [](const ::testing::TestParamInfo<WideNameCase>& info) { return std::string(info.param.label); });

TEST(WideNameLimit, LongNamesAreCutTo1023Units) {
  // 20 corrected copies of 127 + 2 units each, 2580 units requested; past the reference they read 0 + 1.
  std::vector<uint8_t> encoded = {0x30};
  for (int i = 0; i < 5; ++i) {
    encoded.push_back(0xFF);
    for (int k = 0; k < 4; ++k) {
      encoded.push_back(0xFF);
      encoded.push_back(0x01);
    }
  }
  const std::u16string decoded = Decode(encoded, "");
  EXPECT_EQ(decoded.size(), 1023u);
  EXPECT_EQ(decoded[1022], u'\u3001');
  std::vector<WideChar> small(5, 0xFFFF);
  const uint8_t three[] = {0x00, 0x00, 'a', 'b', 'c', 'd'};
  DecodeWideName(three, sizeof three, nullptr, 0, small.data(), 3);
  EXPECT_EQ(small[0], u'a');
  EXPECT_EQ(small[1], u'b');
  EXPECT_EQ(small[2], 0);
  EXPECT_EQ(small[3], 0xFFFF);
}

TEST(WideNameEncoder, RoundTripsThroughTheDecoder) {
  const std::pair<std::string, std::u16string> names[] = {
      {"????\\?????.txt", u"\u8868\u3060\u3088\\\u65B0\u898F.txt"},
      {"abcdefghijklmnopqrs???.txt", u"abcdefghijklmnopqrs\u30C6\u30B9\u30C8.txt"},
      {"plain.txt", u"plain.txt"},
      {"x", u"\u00E9\u0100\uFFFD\u3042x"},
  };
  for (const auto& [reference, wide] : names) {
    EXPECT_EQ(Decode(EncodeWideName(reference, wide), reference), wide);
  }
}

struct NameFieldCase {
  const char* label;
  NameForm form;
  std::string name;
  std::u16string wide;
  bool raw;
  std::string field;
  std::string expectedName;
  std::u16string expectedWide;
  bool unicodeFlag;
};

class NameFieldTest : public ArchiveTest, public ::testing::WithParamInterface<NameFieldCase> {};

TEST_P(NameFieldTest, ReaderFillsBothNames) {
  const NameFieldCase& c = GetParam();
  PackEntry entry;
  entry.name = c.name;
  entry.nameForm = c.form;
  entry.wideName = c.wide;
  if (c.raw) {
    entry.rawNameField = true;
    entry.nameField = c.field;
    entry.flags = UnicodeName;
  }
  const std::string path = SaveEntry(entry);
  ArchiveReader reader;
  ASSERT_TRUE(ReadFirstBlock(reader, path));
  std::string expectedName = c.expectedName;
  if (c.form == NameForm::Utf8) {
    // The 8-bit name of a UTF-8 field is its OEM form, which depends on the system's code pages.
    char converted[1024];
    WideToAnsi(c.expectedWide.c_str(), converted, sizeof converted);
    AnsiToOem(converted, converted, sizeof converted);
    expectedName = converted;
  }
  EXPECT_EQ(std::string(reader.fileHead.name), expectedName);
  EXPECT_EQ(std::u16string(reader.fileHead.nameW), c.expectedWide);
  EXPECT_EQ(reader.fileHead.HasFlag(UnicodeName), c.unicodeFlag);
  EXPECT_TRUE(Scripted().log.empty()) << Scripted().Joined();
  reader.SkipBlock();
  EXPECT_GT(reader.ReadBlock(), 0);
  EXPECT_EQ(reader.lastType, EndArchiveBlock);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, NameFieldTest,
    ::testing::Values(
        NameFieldCase{"Plain", NameForm::Plain, "dir/a.txt", u"", false, "", "dir\\a.txt", u"", false},
        // Without a zero byte the field is UTF-8; the 8-bit name is its OEM form (on POSIX UTF-8 as it is).
        NameFieldCase{"Utf8", NameForm::Utf8, "d/\xE8\xA1\xA8.txt", u"", false, "", "", u"d\\\u8868.txt", true},
        NameFieldCase{"CompressedWide", NameForm::CompressedWide, "a/??.txt", u"a/\u8868\u3060.txt", false, "",
                      "a\\??.txt", u"a\\\u8868\u3060.txt", true},
        // A zero byte with nothing after it: the wide name is empty and the flag is cleared.
        NameFieldCase{"EmptyTail", NameForm::Plain, "", u"", true, std::string("name.txt\0", 9), "name.txt",
                      u"", false}),
    [](const ::testing::TestParamInfo<NameFieldCase>& info) { return std::string(info.param.label); });

TEST_F(ArchiveTest, NamesAreCutToTheirBuffers) {
  PackEntry entry;
  entry.name = std::string(1500, 'n');
  const std::string path = SaveEntry(entry);
  ArchiveReader reader;
  ASSERT_TRUE(ReadFirstBlock(reader, path));
  EXPECT_EQ(strlen(reader.fileHead.name), 1023u);
  EXPECT_EQ(reader.fileHead.nameLength, 1500);
  EXPECT_FALSE(reader.brokenHeader);
}

}  // namespace
