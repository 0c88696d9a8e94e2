/*
 * Converts short names between UTF-8, UTF-16, the ANSI code page and OEM code pages, and checks
 * the bounded copies, searches and case-blind comparisons used on them. Destination buffers are
 * mostly pre-filled with a marker value, so a test sees both what was written and where writing
 * stopped. Expected values for accented letters go through the wide form where the ANSI code page
 * may differ between systems, and tests with fixed UTF-8 results are kept to POSIX. The lead-byte
 * table is a global that one test rewrites, so the fixture saves and restores it around each test.
 */
#include "platform/charset.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

class CharsetTest : public ::testing::Test {
 protected:
  // Copies the whole table, flag and lead bytes together. Without the restore, a run in which the
  // double-byte test came first would leave byte 0x81 marked as a lead byte for the tests after
  // it.
  void SetUp() override { saved_ = leadBytes; }
  void TearDown() override { leadBytes = saved_; }

 private:
  LeadByteTable saved_;
};

TEST_F(CharsetTest, DecodeUtf8GivesTheCorrectPrefix) {
  struct Case {
    const char* bytes;
    // Counted in 16-bit units with the terminating zero included: "abc" into 3 units gives "ab".
    size_t units;  // destination size
    std::u16string decoded;
  };
  // Decoding stops at the first bad sequence and keeps what came before it. A character above
  // 0xFFFF needs two units and is written whole or not at all: after "ab", 4 units leave room for
  // one unit and the zero, so the pair is dropped, while 5 units hold everything.
  const Case cases[] = {
      {"plain", 16, u"plain"},
      {"\xE2\x82\xAC", 16, u"\u20AC"},
      {"\xF0\x9F\x98\x80", 16, u"\xD83D\xDE00"},
      {"\x41\x80\x42", 16, u"A"},                  // a stray continuation byte stops
      {"\xC3\xA9t\xC3\xA9", 16, u"\u00e9t\u00e9"},
      {"a\xE2\x82", 16, u"a"},                     // cut short by the terminator
      {"a\xE2\x82x", 16, u"a"},                    // missing continuation
      {"a\xF8\x88\x80\x80\x80", 16, u"a"},         // five-byte forms do not exist
      {"a\xFF", 16, u"a"},
      {"a\xF4\x90\x80\x80", 16, u"a"},             // above 0x10FFFF
      {"\xC1\xBF", 16, u"\x7F"},                   // over-long, accepted as it decodes
      {"\xED\xA0\x80z", 16, u"\xD800z"},           // an encoded surrogate, accepted as it decodes
      {"\xF0\x9F\x98\x80", 2, u""},                // no room for the pair
      {"ab\xF0\x9F\x98\x80", 4, u"ab"},
      {"ab\xF0\x9F\x98\x80", 5, u"ab\xD83D\xDE00"},
      {"abc", 3, u"ab"},
      {"abc", 1, u""},
  };
  for (const Case& c : cases) {
    // Two units more than the decoder is told about; the first of them, out[c.units], must still
    // hold the marker afterwards.
    std::vector<WideChar> out(c.units + 2, 0x7777);
    DecodeUtf8(c.bytes, out.data(), c.units);
    EXPECT_EQ(std::u16string(out.data()), c.decoded) << c.bytes << " into " << c.units;
    EXPECT_EQ(out[c.units], 0x7777) << "nothing written past the destination";
  }
  // With size 0 there is no room even for the terminator, so the single unit must stay as it was.
  WideChar untouched = 0x7777;
  DecodeUtf8("abc", &untouched, 0);
  EXPECT_EQ(untouched, 0x7777);
}

TEST_F(CharsetTest, WideToBytesAndBack) {
  uint8_t bytes[8];
  memset(bytes, 0xEE, sizeof bytes);
  WideToBytes(u"ab", bytes, 8);
  // Low byte first, two bytes a unit: two letters and the zero unit take six bytes. The last two
  // keep 0xEE, so the rest of the buffer is not padded with zeros.
  const uint8_t expected[] = {0x61, 0x00, 0x62, 0x00, 0x00, 0x00, 0xEE, 0xEE};
  EXPECT_EQ(memcmp(bytes, expected, sizeof expected), 0);

  // The unit 0x42 after the zero unit is bait: if the copy ran on to its maximum of 4, wide[3]
  // would be 0x42 instead of 9.
  const uint8_t source[] = {0xAC, 0x20, 0x41, 0x00, 0x00, 0x00, 0x42, 0x00};
  WideChar wide[4] = {9, 9, 9, 9};
  BytesToWide(source, wide, 4);
  EXPECT_EQ(wide[0], 0x20AC);
  EXPECT_EQ(wide[1], 0x41);
  EXPECT_EQ(wide[2], 0);
  EXPECT_EQ(wide[3], 9) << "stops after the zero unit";
  WideChar capped[2] = {9, 9};
  BytesToWide(source, capped, 1);
  EXPECT_EQ(capped[0], 0x20AC);
  EXPECT_EQ(capped[1], 9) << "stops after the maximum";
}

TEST_F(CharsetTest, CaseInsensitiveComparisons) {
  EXPECT_EQ(CompareNoCase("Setup.EXE", "setup.exe"), 0);
  EXPECT_LT(CompareNoCase("abc", "abd"), 0);
  EXPECT_GT(CompareNoCase("abd", "ABC"), 0);
  EXPECT_NE(CompareNoCase("abc", "abcd"), 0);
  EXPECT_EQ(CompareNoCase("", ""), 0);
  EXPECT_EQ(CompareNoCaseN("__QUZ_tmp", "__quz_", 6), 0);
  EXPECT_EQ(CompareNoCaseN("abcX", "ABCy", 3), 0);
  EXPECT_NE(CompareNoCaseN("ab", "abc", 3), 0) << "a shorter string is not read beyond its end";
  // The accented letters are made from their wide form, because their bytes depend on the ANSI
  // code page the test runs under.
  char ansi[16];
  char upperAnsi[16];
  ASSERT_TRUE(WideToAnsi(u"\u00e9t\u00e9", ansi, sizeof ansi));
  ASSERT_TRUE(WideToAnsi(u"\u00c9T\u00c9", upperAnsi, sizeof upperAnsi));
  EXPECT_EQ(CompareNoCase(ansi, upperAnsi), 0) << "letters beyond ASCII";
}

TEST_F(CharsetTest, UpperCasing) {
  EXPECT_EQ(UpperLetter('i'), 'I');
  EXPECT_EQ(UpperLetter('c'), 'C');
  EXPECT_EQ(UpperChar('s'), 'S');
  EXPECT_EQ(UpperChar('S'), 'S');
  EXPECT_EQ(UpperChar('1'), '1');
  EXPECT_EQ(UpperSystemChar('q'), 'Q');
  EXPECT_EQ(UpperSystemChar('-'), '-');
}

TEST_F(CharsetTest, SmallHelpers) {
  // The size counts the terminator: 1 leaves room for the zero alone, 4 for "abc" and the zero.
  char buffer[4] = "zzz";
  CopyBounded(buffer, "abcdef", 1);
  EXPECT_STREQ(buffer, "");
  CopyBounded(buffer, "abcdef", 4);
  EXPECT_STREQ(buffer, "abc");
  CopyBounded(buffer, "x", 0);
  EXPECT_STREQ(buffer, "abc") << "size 0 writes nothing";

  EXPECT_TRUE(IsAsciiName("readme.txt"));
  // A control character is refused although it lies below 0x80, so this is a narrower test than
  // "all bytes are ASCII".
  EXPECT_FALSE(IsAsciiName("tab\there"));
  EXPECT_FALSE(IsAsciiName("\xC3\xBC"));
  EXPECT_TRUE(IsAsciiName(u"readme.txt"));
  EXPECT_FALSE(IsAsciiName(u"\u00fc"));
  EXPECT_EQ(OrEmptyWide(nullptr)[0], 0);

  WideChar wide[16];
  WideCopy(wide, u"abc");
  WideAppend(wide, u";12x");
  EXPECT_EQ(std::u16string(wide), u"abc;12x");
  EXPECT_EQ(WideLength(wide), 7u);
  EXPECT_EQ(WideFindChar(wide, u'c'), wide + 2);
  EXPECT_EQ(WideFindChar(wide, u'q'), nullptr);
  EXPECT_EQ(WideFindLastChar(u"a;b;c", u';') - u"a;b;c", 0 + 3);
  // The result is the earliest place in the searched string, not the first character of the set:
  // ';' stands at index 3 and 'x' at 6, so the ';' wins though 'x' is listed first.
  EXPECT_EQ(WideFindAny(wide, u"x;"), wide + 3);
  // Parsing starts at "12x" and ends at the first character that is no digit. A minus sign is no
  // digit either, so "-5" gives 0.
  EXPECT_EQ(WideToNumber(wide + 4), 12u);
  EXPECT_EQ(WideToNumber(u"-5"), 0u);

  WideChar copy[4] = {9, 9, 9, 9};
  WideCopyN(copy, u"abcdef", 3);
  EXPECT_EQ(copy[2], u'c');
  EXPECT_EQ(copy[3], 9) << "no terminator when n runs out";
  WideCopyN(copy, u"x", 3);
  EXPECT_EQ(copy[1], 0);
  EXPECT_EQ(copy[2], u'c') << "stops after the terminator";
  WideCopyBounded(copy, u"abcdef", 4);
  EXPECT_EQ(std::u16string(copy), u"abc");
}

TEST_F(CharsetTest, DoubleByteWalks) {
  // Index 1 holds 0x81, and indexes 2 and 4 hold backslashes. Once 0x81 counts as a lead byte,
  // index 2 becomes the second half of a character and only the backslash at 4 is a path
  // separator.
  const char text[] = "a\x81\\b\\";
  EXPECT_EQ(FindCharDbcs(text, '\\'), text + 2) << "single-byte: every byte is a character";
  EXPECT_EQ(FindLastCharDbcs(text, '\\'), text + 4);
  EXPECT_EQ(NextChar(text + 1), text + 2);
  leadBytes.multiByte = true;
  leadBytes.lead[0x81] = true;
  EXPECT_EQ(FindCharDbcs(text, '\\'), text + 4) << "the trail byte never matches";
  EXPECT_EQ(FindLastCharDbcs("a\x81\\", '\\'), nullptr);
  EXPECT_EQ(NextChar(text + 1), text + 3);
  // A step of two here would jump over the terminator and let a walk run out of the string.
  const char lone[] = "\x81";
  EXPECT_EQ(NextChar(lone), lone + 1) << "a lead byte before the terminator ends the string";
  leadBytes.multiByte = false;
  EXPECT_EQ(FindCharDbcs(text, '\\'), text + 2) << "without the flag the table is ignored";
}

TEST_F(CharsetTest, AnsiAndWideRoundTrip) {
  const std::u16string samples[] = {u"plain.txt", u"\u00fcber \u00e9t\u00e9", u""};
  for (const std::u16string& sample : samples) {
    char ansi[64];
    ASSERT_TRUE(WideToAnsi(sample.c_str(), ansi, sizeof ansi));
    WideChar back[64];
    ASSERT_TRUE(AnsiToWide(ansi, back, 64));
    EXPECT_EQ(std::u16string(back), sample);
  }
  // Three characters and the terminator fit. The failed conversion must leave an empty string,
  // since a shortened name could belong to a different file.
  char tiny[4] = "zzz";
  EXPECT_FALSE(WideToAnsi(u"too long", tiny, sizeof tiny));
  EXPECT_STREQ(tiny, "") << "a result that does not fit is not cut to another name";
  WideChar tinyWide[4] = {9, 9, 9, 9};
  EXPECT_FALSE(AnsiToWide("too long", tinyWide, 4));
  EXPECT_EQ(tinyWide[0], 0);
}

TEST_F(CharsetTest, OemNamesBecomeAnsi) {
  struct Case {
    const char* oem;
    std::u16string text;
  };
  // Code page 437 letters that every ANSI code page of the tests can hold.
  const Case cases[] = {
      {"plain", u"plain"},
      {"\x81" "ber", u"\u00fcber"},
      {"Stra\xE1" "e", u"Stra\u00dfe"},
      {"\x9C" "5", u"\u00a35"},
  };
  // The ANSI result is compared after widening it again, so the expectation holds whatever bytes
  // the code page uses. The second half repeats the conversion with source and destination the
  // same buffer, where the text may grow while it is being read.
  for (const Case& c : cases) {
    char ansi[64];
    OemToAnsi(c.oem, ansi, sizeof ansi);
    WideChar wide[64];
    ASSERT_TRUE(AnsiToWide(ansi, wide, 64));
    EXPECT_EQ(std::u16string(wide), c.text) << c.oem;
    char same[64];
    strcpy(same, c.oem);
    OemToAnsi(same, same, sizeof same);
    EXPECT_STREQ(same, ansi) << "in place";
    EXPECT_STREQ(OemToAnsiStatic(c.oem), ansi);
  }
}

#ifndef _WIN32
// On POSIX the ANSI code page is UTF-8 and header names that are not valid UTF-8 are read as code page 437.
TEST_F(CharsetTest, PosixOemNames) {
  struct Case {
    const char* oem;
    size_t size;
    const char* ansi;
  };
  // In the rows with a small size the terminator takes one byte: two letters of two bytes each
  // would need 5, so size 4 keeps one letter, and a three-byte character in size 3 leaves an empty
  // string. No row may end in half a character.
  const Case cases[] = {
      {"\xC3\xBC" "ber", 64, "\xC3\xBC" "ber"},                // valid UTF-8 passes unchanged
      {"\x81" "ber", 64, "\xC3\xBC" "ber"},
      {"\xB3\xC4\xDA", 64, "\xE2\x94\x82\xE2\x94\x80\xE2\x94\x8C"},  // box drawing
      {"\xFF", 64, "\xC2\xA0"},
      {"\x81\x81", 4, "\xC3\xBC"},                        // cut at a whole character
      {"\xC3\xBC\xC3\xBC", 4, "\xC3\xBC"},
      {"\xE2\x82\xAC", 3, ""},
  };
  for (const Case& c : cases) {
    char ansi[64];
    OemToAnsi(c.oem, ansi, c.size);
    EXPECT_STREQ(ansi, c.ansi) << c.oem;
  }
  char oem[8];
  AnsiToOem("\xC3\xBC", oem, sizeof oem);
  EXPECT_STREQ(oem, "\xC3\xBC") << "UTF-8 is kept for the way back";
  EXPECT_FALSE(WideCallsAvailable());
  EXPECT_FALSE(leadBytes.multiByte);
}

TEST_F(CharsetTest, PosixUtf8Conversions) {
  WideChar wide[16];
  // Each bad byte is replaced on its own, so the over-long pair 0xC0 0x80 gives two U+FFFD and not
  // a zero unit that would end the name early.
  ASSERT_TRUE(AnsiToWide("a\xFFz\xC0\x80", wide, 16));
  EXPECT_EQ(std::u16string(wide), u"a\uFFFDz\uFFFD\uFFFD") << "bytes that are no UTF-8 become U+FFFD";
  ASSERT_TRUE(AnsiToWide("\xF0\x9F\x98\x80", wide, 16));
  EXPECT_EQ(std::u16string(wide), u"\xD83D\xDE00");
  char ansi[16];
  // 0xD800 lacks its second half and 0xDC00 its first. Each becomes the three bytes of U+FFFD, as
  // a lone surrogate has no valid UTF-8 form.
  const WideChar lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
  ASSERT_TRUE(WideToAnsi(lone, ansi, sizeof ansi));
  EXPECT_STREQ(ansi, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  EXPECT_EQ(CompareNoCase("\xC3\xA4rger", "\xC3\x84RGER"), 0);
  EXPECT_NE(CompareNoCase("\xC3\xA4", "\xC3"), 0);
  // If both were decoded first, they would turn into the same U+FFFD and two different names would
  // compare equal.
  EXPECT_NE(CompareNoCase("\xFF", "\xFE"), 0) << "stray bytes are compared as themselves";
}
#endif

}  // namespace
