/*
 * Fills a small folder with known files and checks what FolderScan and LookUpEntry report about
 * them. A scan is given a mask by SetPattern and then hands out one entry per call of Next until
 * that returns false. LookUpEntry fills the same ScanEntry for a single name without wildcards.
 * One file has a non-ASCII name, so both the 8-bit and the wide form of names are covered.
 */
#include "platform/folder_scan.h"

#include <gtest/gtest.h>

#include <string.h>

#include <set>
#include <string>

#include "platform/charset.h"
#include "platform/disk_file.h"
#include "platform/paths.h"
#include "platform_fixture.h"

namespace {

class FolderScanTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    ASSERT_EQ(CreateFolder("dir", nullptr, 0), FolderCreated);
    ASSERT_EQ(CreateFolder("dir\\sub", nullptr, 0), FolderCreated);
    Put("dir/a.txt", "12345");
    Put("dir/b.TXT", "1");
    Put("dir/c.dat", "");
    Put("dir/noext", "");
    DiskFile file;
    // The 8-bit form (UTF-8 on POSIX) is used where there are no wide calls.
    ASSERT_TRUE(file.Create("dir\\\xC3\xBC" "ber.txt", u"dir\\\u00fcber.txt"));
    file.Close();
  }

  // Runs one mask to its end. Folders get a slash so that the expected sets tell them from files,
  // and a set is used because the order of entries is not part of the check.
  static std::set<std::string> Scan(const char* mask) {
    std::set<std::string> names;
    FolderScan scan;
    scan.SetPattern(mask);
    ScanEntry entry;
    while (scan.Next(entry)) {
      names.insert(std::string(entry.name) + (entry.isDirectory ? "/" : ""));
      EXPECT_FALSE(entry.error);
    }
    return names;
  }
};

TEST_F(FolderScanTest, ListsMatchingEntriesWithoutDotEntries) {
  char ansi[kPathSize];
  // The bytes of this name in 8-bit form depend on the system's character set, so the expected
  // string is converted at run time and not written out.
  ASSERT_TRUE(WideToAnsi(u"dir\\\u00fcber.txt", ansi, sizeof ansi));
  const std::string unicode = ansi;
  struct Case {
    const char* mask;
    std::set<std::string> names;
  };
  // Names come back with the folder part as the mask spelled it, down to the kind of slash. "*.*"
  // also finds noext, which has no dot, and "*.txt" finds b.TXT.
  const Case cases[] = {
      {"dir\\*", {"dir\\a.txt", "dir\\b.TXT", "dir\\c.dat", "dir\\noext", "dir\\sub/", unicode}},
      {"dir\\*.*", {"dir\\a.txt", "dir\\b.TXT", "dir\\c.dat", "dir\\noext", "dir\\sub/", unicode}},
      {"dir\\*.txt", {"dir\\a.txt", "dir\\b.TXT", unicode}},
      {"dir\\?.dat", {"dir\\c.dat"}},
      {"dir\\sub\\*", {}},
      {"dir\\z*", {}},
      {"nowhere\\*", {}},
      {"dir\\a.txt", {"dir\\a.txt"}},
      {"dir/a.txt", {"dir/a.txt"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Scan(c.mask), c.names) << c.mask;
}

TEST_F(FolderScanTest, EntriesDescribeTheFile) {
  FolderScan scan;
  scan.SetPattern("dir\\*");
  ScanEntry entry;
  bool sawAscii = false;
  bool sawUnicode = false;
  while (scan.Next(entry)) {
    if (strcmp(NamePartOf(entry.name), "a.txt") == 0) {
      sawAscii = true;
      // SetUp wrote the five characters "12345" into a.txt.
      EXPECT_EQ(entry.size, 5u);
      EXPECT_EQ(entry.wideName[0], 0) << "plain ASCII names leave the wide name empty";
      EXPECT_FALSE(entry.isDirectory);
      EXPECT_NE(entry.modificationTime.year, 0);
      EXPECT_EQ(entry.dosTime, DosTimeOf(entry.modificationTime));
      EXPECT_NE(entry.systemModificationTime, 0u);
    } else if (entry.wideName[0] != 0) {
      sawUnicode = true;
      EXPECT_EQ(std::u16string(entry.wideName), u"dir\\\u00fcber.txt");
    }
  }
  EXPECT_TRUE(sawAscii);
  EXPECT_TRUE(sawUnicode) << "a name with a non-ASCII character keeps its wide form";
}

TEST_F(FolderScanTest, NewPatternStartsANewSearch) {
  FolderScan scan;
  scan.SetPattern("dir\\*.dat");
  ScanEntry entry;
  ASSERT_TRUE(scan.Next(entry));
  EXPECT_STREQ(entry.name, "dir\\c.dat");
  EXPECT_FALSE(scan.Next(entry));
  scan.SetPattern("dir\\a.*");
  ASSERT_TRUE(scan.Next(entry)) << "the wide mask follows the new pattern";
  EXPECT_STREQ(entry.name, "dir\\a.txt");
  // An empty pattern finds nothing, and it must also drop the search begun by the pattern before
  // it.
  scan.SetPattern("");
  EXPECT_FALSE(scan.Next(entry));
}

TEST_F(FolderScanTest, LookUpEntry) {
  ScanEntry entry;
  ASSERT_TRUE(LookUpEntry("dir\\a.txt", nullptr, entry));
  EXPECT_EQ(entry.size, 5u);
  EXPECT_STREQ(entry.name, "dir\\a.txt");
  ASSERT_TRUE(LookUpEntry("dir\\sub", nullptr, entry));
  EXPECT_TRUE(entry.isDirectory);
  ASSERT_TRUE(LookUpEntry(nullptr, u"dir\\\u00fcber.txt", entry));
  // SetUp closed this file without writing to it, so finding it by the wide name alone gives size
  // 0.
  EXPECT_EQ(entry.size, 0u);
  EXPECT_FALSE(LookUpEntry("dir\\missing", nullptr, entry));
  EXPECT_FALSE(entry.error) << "nothing found is no error";
  EXPECT_FALSE(LookUpEntry("nowhere\\missing", nullptr, entry));
  EXPECT_FALSE(entry.error);
  EXPECT_FALSE(LookUpEntry("c:\\*.txt", nullptr, entry)) << "wildcards are never looked up";
  // The narrow name exists, but the wide one holds a wildcard, so the lookup fails.
  EXPECT_FALSE(LookUpEntry("dir\\a.txt", u"dir\\*", entry)) << "the wide name decides";
}

}  // namespace
