/*
 * Checks the string functions that take paths apart, clean them and rebuild them, most of them on
 * plain text with no disk access. Where a function has an 8-bit and a wide form, the same case
 * often runs through both. The 8-bit forms depend on the global leadBytes table, which says which
 * bytes begin a two-byte character, so the fixture saves it and puts it back around each test.
 * Several tests also check that results stay within their buffers.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "platform/charset.h"

namespace {

// Widens byte by byte, which is right for ASCII only: a byte from 0x80 up would not become the
// character it stands for.
std::u16string Widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Restores the lead-byte table that a test changes.
class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = leadBytes; }
  void TearDown() override { leadBytes = saved_; }
  // Marks 0x81 to 0x9F and 0xE0 to 0xFC as lead bytes. The byte after one of them belongs to the
  // same character even when it looks like a backslash or a dot. The change is global and lasts
  // until TearDown.
  static void UseDoubleByteCodePage() {
    leadBytes.multiByte = true;
    for (int c = 0; c < 256; ++c) leadBytes.lead[c] = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
  }

 private:
  LeadByteTable saved_;
};

// A null wide result means both forms agree. They part for "C:\\server\share\f": the 8-bit form
// drops only the drive and the slashes, the wide form also drops server and share.
struct SafeCase {
  const char* name;
  const char* narrow;  // the 8-bit result
  const char* wide;    // the wide result, when it differs
};

// Names from the archive and the part of each that is used below the destination.
const SafeCase kSafeCases[] = {
    {"dir\\file.txt", "dir\\file.txt", nullptr},
    {"C:\\dir\\file.txt", "dir\\file.txt", nullptr},
    {"c:dir\\f", "dir\\f", nullptr},
    {"\\\\server\\share\\dir\\f", "dir\\f", nullptr},
    {"\\\\server\\share", "server\\share", nullptr},
    {"\\\\server", "server", nullptr},
    {"//server/share/x", "server/share/x", nullptr},
    {"\\\\?\\C:\\x", "x", nullptr},
    {"C:\\\\server\\share\\f", "server\\share\\f", "f"},
    {"..\\..\\x", "x", nullptr},
    {"../../etc/passwd", "etc/passwd", nullptr},
    {"a\\..\\b\\c", "b\\c", nullptr},
    {"a/../../b", "b", nullptr},
    {"a\\b/..\\c", "c", nullptr},
    {"/etc/x", "etc/x", nullptr},
    {"\\x", "x", nullptr},
    {"\\C:\\x", "x", nullptr},
    {"C:C:\\x", "x", nullptr},
    {"C:..\\x", "x", nullptr},
    {"...\\x", "x", nullptr},
    {".\\x", "x", nullptr},
    {"./././/x", "x", nullptr},
    {".hidden", ".hidden", nullptr},
    {"a\\.b\\c", "a\\.b\\c", nullptr},
    {"a..b\\c", "a..b\\c", nullptr},
    {"dir\\..", "dir\\..", nullptr},
    {"dir\\", "dir\\", nullptr},
    {"x:", "", nullptr},
    {"", "", nullptr},
    // Two dots alone would name the destination's parent.
    {"..", "", nullptr},
    {"C:..", "", nullptr},
    // Components of dots and spaces: the system drops trailing dots and spaces, so they are treated as "..".
    {"...", "", nullptr},
    {".. ", "", nullptr},
    {"a\\. .\\b", "b", nullptr},
    {"a\\.. \\b", "b", nullptr},
    {"a\\ ..\\b", "b", nullptr},
    {"a/.../b", "b", nullptr},
    {"a\\.. \\..\\b", "b", nullptr},
    {"C:\\a\\. .\\..\\x", "x", nullptr},
    {"a\\. \\b", "a\\. \\b", nullptr},
};

// Whatever stands up to and including the last ".." component with a separator after it is cut, so
// "a\..\b\c" becomes "b\c" and "a/../../b" becomes "b". Drives, leading separators and leading dot
// components go as well, also when they are stacked as in "C:C:\x". "dir\.." stays, since it leads
// no higher than the destination itself, whereas ".." alone becomes empty. Callers must therefore
// expect an empty result.
TEST_F(PathsTest, SafeRelativePathKeepsNamesInsideTheDestination) {
  for (const SafeCase& c : kSafeCases) {
    char name[kPathSize];
    strcpy(name, c.name);
    char copy[kPathSize];
    const char* result = SafeRelativePath(name, copy);
    EXPECT_STREQ(result, c.narrow) << "8-bit: " << c.name;
    EXPECT_STREQ(copy, c.narrow) << "8-bit copy: " << c.name;
    // Parts are only cut from the front, so the result can never start before the name passed in.
    EXPECT_GE(result, name);

    std::u16string wide = Widen(c.name);
    WideChar wideName[kPathSize];
    WideCopy(wideName, wide.c_str());
    WideChar wideCopy[kPathSize];
    const WideChar* wideResult = SafeRelativePath(wideName, wideCopy);
    const std::u16string expected = Widen(c.wide != nullptr ? c.wide : c.narrow);
    EXPECT_EQ(std::u16string(wideResult), expected) << "wide: " << c.name;
    EXPECT_EQ(std::u16string(wideCopy), expected) << "wide copy: " << c.name;
  }
}

TEST_F(PathsTest, SafeRelativePathCopiesIntoItselfAndBoundsTheCopy) {
  char name[kPathSize] = "C:\\dir\\f.txt";
  // Source and destination are the same buffer here, so the text moves three places to the left
  // over itself and the copy has to allow for overlap.
  SafeRelativePath(name, name);
  EXPECT_STREQ(name, "dir\\f.txt");

  // One leading backslash goes and 2999 letters remain, more than the copy may hold. The buffer is
  // eight bytes larger than the limit and filled with 'z', so a write past the limit would be
  // seen.
  std::string longName(3000, 'a');
  longName[0] = '\\';
  char copy[kPathSize + 8];
  memset(copy, 'z', sizeof copy);
  SafeRelativePath(longName.data(), copy);
  EXPECT_EQ(strlen(copy), static_cast<size_t>(kPathSize - 1));
  EXPECT_EQ(copy[kPathSize], 'z') << "nothing written past the destination";
}

// The name starts after the last slash of either kind, or after a drive's colon when no slash
// follows it. A path that ends in a separator has an empty name part, not a null one.
TEST_F(PathsTest, NamePartOf) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {
      {"dir/sub\\file.txt", "file.txt"}, {"C:file", "file"}, {"C:", ""}, {"", ""},
      {"file", "file"},                  {"dir\\", ""},      {"\\a", "a"}, {"a:b\\c", "c"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(NamePartOf(c.path), c.name) << c.path;
    const std::u16string wide = Widen(c.path);
    EXPECT_EQ(std::u16string(NamePartOf(wide.c_str())), Widen(c.name)) << c.path;
  }
}

TEST_F(PathsTest, TrailBytesAreNeverSeparators) {
  const char path[] = "a\x81\\b";  // 0x81 0x5C is one character in a double-byte code page
  EXPECT_STREQ(NamePartOf(path), "b") << "single-byte code page: two characters";
  UseDoubleByteCodePage();
  EXPECT_STREQ(NamePartOf(path), path);
  // Whether the last byte is a trail byte can be told only from the bytes before it, so looking at
  // the last byte alone would give a wrong answer here.
  EXPECT_STREQ(LastCharOf("a\x81\\"), "\x81\\");
  char cut[] = "x\\a\x81\\";
  // Only the first backslash separates. The one at the end is the second half of a character and
  // stays in the name.
  EXPECT_STREQ(NamePartOf(cut), "a\x81\\");
  // The dot in "d.x" does not count either, because it belongs to the folder part.
  EXPECT_EQ(ExtensionOf("d.x\\f\x81."), nullptr) << "the dot is a trail byte";
  // A lead byte right before the terminator ends the string.
  EXPECT_STREQ(LastCharOf("ab\x81"), "\x81");
}

// The extension is returned with its dot and is searched for in the name part only, so
// "dir.old\file" has none. A dot at the end gives ".", which is not the same as no extension.
TEST_F(PathsTest, ExtensionOf) {
  struct Case {
    const char* path;
    const char* extension;  // nullptr: none
  };
  const Case cases[] = {
      {"dir.old\\file", nullptr}, {"file.tar.gz", ".gz"}, {".hidden", ".hidden"},
      {"a.b/c", nullptr},         {"x.", "."},            {"", nullptr},
  };
  for (const Case& c : cases) {
    const char* found = ExtensionOf(c.path);
    if (c.extension == nullptr) {
      EXPECT_EQ(found, nullptr) << c.path;
    } else {
      EXPECT_STREQ(found, c.extension) << c.path;
    }
  }
  EXPECT_TRUE(HasExtension("SETUP.QUZ", "quz"));
  EXPECT_TRUE(HasExtension("dir\\a.exe", "EXE"));
  // The extension is passed without a dot, but the name must have one: "quz" alone is a name and
  // not an extension.
  EXPECT_FALSE(HasExtension("quz", "quz"));
  EXPECT_FALSE(HasExtension("a.quzx", "quz"));
}

TEST_F(PathsTest, HasWildcards) {
  EXPECT_TRUE(HasWildcards("*.txt", nullptr));
  EXPECT_TRUE(HasWildcards("a?", nullptr));
  EXPECT_FALSE(HasWildcards("a.txt", nullptr));
  EXPECT_FALSE(HasWildcards(nullptr, nullptr));
  EXPECT_FALSE(HasWildcards("*", u"plain")) << "a wide name that is given decides";
  EXPECT_TRUE(HasWildcards("plain", u"*"));
  EXPECT_TRUE(HasWildcards("*", u"")) << "an empty wide name does not count";
}

// The two functions treat the separator differently: FolderPartOf keeps it, as in "dir\sub\", and
// CutNamePart drops it, as in "dir". CutNamePart keeps it for a root, because "C:" without the
// backslash means the current folder of that drive.
TEST_F(PathsTest, FolderPartAndCutNamePart) {
  char folder[kPathSize];
  FolderPartOf("dir\\sub\\f.txt", folder, sizeof folder);
  EXPECT_STREQ(folder, "dir\\sub\\");
  FolderPartOf("f.txt", folder, sizeof folder);
  EXPECT_STREQ(folder, "");
  char small[4];
  // A buffer of four takes three characters and the terminator, so the folder is cut short to
  // "dir" with no sign of failure.
  FolderPartOf("dir\\sub\\f.txt", small, sizeof small);
  EXPECT_STREQ(small, "dir");

  struct Case {
    const char* path;
    const char* cut;
  };
  const Case cases[] = {
      {"C:\\file", "C:\\"}, {"C:\\dir\\file", "C:\\dir"}, {"\\file", "\\"}, {"file", ""},
      {"dir\\name", "dir"}, {"C:file", "C:"},             {"a/b/c", "a/b"},
  };
  for (const Case& c : cases) {
    char path[kPathSize];
    strcpy(path, c.path);
    CutNamePart(path);
    EXPECT_STREQ(path, c.cut) << c.path;
  }
}

TEST_F(PathsTest, EnsureEndSeparator) {
  struct Case {
    const char* path;
    const char* result;
  };
  // Only a backslash counts as an end separator, so "dir/" gets one more. An empty path becomes
  // "\", which names a root, so callers that mean the current folder must not pass it.
  const Case cases[] = {{"", "\\"}, {"dir", "dir\\"}, {"dir\\", "dir\\"}, {"dir/", "dir/\\"}};
  for (const Case& c : cases) {
    char path[kPathSize];
    strcpy(path, c.path);
    EnsureEndSeparator(path);
    EXPECT_STREQ(path, c.result) << c.path;
  }
  char full[kPathSize];
  memset(full, 'a', kPathSize - 1);
  full[kPathSize - 1] = 0;
  EnsureEndSeparator(full);
  EXPECT_EQ(strlen(full), static_cast<size_t>(kPathSize - 1)) << "a full buffer is not overrun";
}

// A colon is accepted as the second character only, as in "C:x". A space is refused right before a
// separator but allowed at the end of the whole name. Control characters are refused, bytes above
// 0x7F are not.
TEST_F(PathsTest, NameIsCreatable) {
  struct Case {
    const char* name;
    bool usable;
  };
  const Case cases[] = {
      {"file.txt", true},    {"C:x", true},       {"ab:c", false},      {"dir \\f", false}, {"dir /f", false},
      {"", false},           {"a\"b", false},     {"a?", false},        {"a*", false},      {"a<b", false},
      {"a>b", false},        {"a|b", false},      {"a\tb", false},      {"dir\\f", true},   {"a b", true},
      {"trailing ", true},   {"\xE9t\xE9", true},
  };
  for (const Case& c : cases) EXPECT_EQ(NameIsCreatable(c.name), c.usable) << c.name;
}

// Without extended only wildcards and a misplaced colon are replaced, so "what?<x>" becomes
// "what_<x>". With it the angle brackets, quotes, bars, control characters and a space before a
// separator go too, which gives "what__x_".
TEST_F(PathsTest, FixNameCharacters) {
  struct Case {
    const char* name;
    bool extended;
    const char* fixed;
  };
  const Case cases[] = {
      {"what?<x>", true, "what__x_"}, {"ab:c", true, "ab_c"},   {"C:", true, "C:"},
      {"a\"b|c", true, "a_b_c"},      {"a\x01z", true, "a_z"},  {"dir \\f", true, "dir_\\f"},
      {"what?<x>", false, "what_<x>"}, {"a*b", false, "a_b"},   {"ab:c", false, "ab_c"},
  };
  for (const Case& c : cases) {
    char name[kPathSize];
    strcpy(name, c.name);
    FixNameCharacters(name, c.extended);
    EXPECT_STREQ(name, c.fixed) << c.name;
    // Only the extended form promises a name that NameIsCreatable accepts; "what_<x>" would still
    // be refused.
    if (c.extended) {
      EXPECT_TRUE(NameIsCreatable(name)) << c.name;
    }
  }
}

TEST_F(PathsTest, ForwardToBackSlashes) {
  char in[] = "a/b/c";
  EXPECT_STREQ(ForwardToBackSlashes(in), "a\\b\\c");
  char source[] = "x/y/z";
  char destination[16];
  EXPECT_STREQ(ForwardToBackSlashes(source, destination, sizeof destination), "x\\y\\z");
  EXPECT_STREQ(source, "x/y/z") << "the source stays";
  // Five characters need six bytes. The result is then empty and not a shortened path, which could
  // name something else.
  char tight[5] = "zzzz";
  char five[] = "a/b/c";
  EXPECT_STREQ(ForwardToBackSlashes(five, tight, sizeof tight), "") << "no room for the terminator";
}

// A root always gets a backslash after a drive, even for "i:x", where the path has none. A network
// root needs both server and share, and its closing backslash appears only if the path has one. A
// digit is no drive letter.
TEST_F(PathsTest, DrivesAndRoots) {
  struct Case {
    const char* path;
    bool drive;
    const char* root;
  };
  const Case cases[] = {
      {"c:\\dir", true, "c:\\"},
      {"Z:", true, "Z:\\"},
      {"i:x", true, "i:\\"},
      {"1:\\", false, ""},
      {"\\\\server\\share\\dir", false, "\\\\server\\share\\"},
      {"\\\\server\\share", false, "\\\\server\\share"},
      {"\\\\server", false, ""},
      {"\\dir", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StartsWithDrive(c.path), c.drive) << c.path;
    char root[kPathSize];
    RootOfPath(c.path, root);
    EXPECT_STREQ(root, c.root) << c.path;
  }
}

// The version is the number after the last semicolon: "a;b;12x" gives 12 and leaves "a;b". Reading
// stops at the first character that is no digit, and no digits give 0. The narrow name decides if
// it has a version, and the wide one is asked otherwise. Truncating cuts the suffix from both.
TEST_F(PathsTest, ParseVersionSuffix) {
  struct Case {
    const char* name;
    const char* wide;
    bool truncate;
    uint32_t version;
    const char* nameAfter;
    const char* wideAfter;
  };
  const Case cases[] = {
      {"file.txt;3", nullptr, true, 3, "file.txt", nullptr},
      {"file.txt;3", nullptr, false, 3, "file.txt;3", nullptr},
      {"file.txt", nullptr, true, 0, "file.txt", nullptr},
      {"a;b;12x", nullptr, true, 12, "a;b", nullptr},
      {"file;", nullptr, true, 0, "file", nullptr},
      {"file", "file;7", true, 7, "file", "file"},
      {"file;2", "file;7", true, 2, "file", "file"},
  };
  for (const Case& c : cases) {
    char name[kPathSize];
    strcpy(name, c.name);
    WideChar wide[kPathSize] = {};
    if (c.wide != nullptr) WideCopy(wide, Widen(c.wide).c_str());
    EXPECT_EQ(ParseVersionSuffix(name, c.wide != nullptr ? wide : nullptr, c.truncate), c.version) << c.name;
    EXPECT_STREQ(name, c.nameAfter) << c.name;
    if (c.wideAfter != nullptr) {
      EXPECT_EQ(std::u16string(wide), Widen(c.wideAfter)) << c.name;
    }
  }
}

TEST_F(PathsTest, ToFullPathGivesAnAbsolutePath) {
  char path[kPathSize] = "some\\file.txt";
  // Source and destination are one buffer, so the relative text must be read before the longer
  // absolute path is written over it.
  ToFullPath(path, path);
  // The three forms accepted are a POSIX root, a drive and a network path.
  EXPECT_TRUE(path[0] == '/' || StartsWithDrive(path) || (path[0] == '\\' && path[1] == '\\')) << path;
  EXPECT_STREQ(NamePartOf(path), "file.txt");
  EXPECT_GT(strlen(path), strlen("some\\file.txt"));

  std::string longName(2000, 'x');
  char copy[kPathSize];
  ToFullPath(longName.c_str(), copy);
  EXPECT_LT(strlen(copy), static_cast<size_t>(kPathSize)) << "a path that does not fit is cut to the buffer";
}

}  // namespace
