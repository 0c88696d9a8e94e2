/*
 * Checks the two levels of mask matching with tables of mask, name and expected answer.
 * MatchWildcard compares one mask with one string by the DOS rules for dots, and the case of
 * letters counts only on request. NameMatches works on whole paths: a mode says how the folder
 * part is treated, and a flag added to the mode makes case count. No files are touched, so a row
 * can be added without any set-up.
 */
#include <gtest/gtest.h>

#include "platform/folder_scan.h"

namespace {

TEST(MatchWildcardTest, FileMaskRules) {
  struct Case {
    const char* wildcard;
    const char* name;
    bool caseSensitive;
    bool matches;
  };
  // A dot at the end of a mask may match the end of a name: "*." takes "abc" and "abc." but not
  // "abc.d", and "abc.*" takes "abc" but not "abcd". A question mark needs exactly one character,
  // so "a?c" refuses "ac". An empty mask matches only an empty name.
  const Case cases[] = {
      {"*", "", false, true},
      {"*", "anything.at.all", false, true},
      {"*.*", "a", false, true},
      {"*.*", "a.b", false, true},
      {"*.", "abc", false, true},
      {"*.", "abc.", false, true},
      {"*.", "abc.d", false, false},
      {"abc.*", "abc", false, true},
      {"abc.", "abc", false, true},
      {"abc.*", "abc.def", false, true},
      {"abc.*", "abcd", false, false},
      {"a?c", "ac", false, false},
      {"a?c", "abc", false, true},
      {"?", "", false, false},
      {"*.txt", "a.b.txt", false, true},
      {"*.txt", "x.txt", false, true},
      {"*.txt", "x.txt.bak", false, false},
      {"*.txt", "txt", false, false},
      {"*.TXT", "x.txt", false, true},
      {"*.TXT", "x.txt", true, false},
      {"A*", "abc", false, true},
      {"A*", "abc", true, false},
      {"*b*", "abc", false, true},
      {"*x*", "abc", false, false},
      {"a*c", "abbbc", false, true},
      {"a*c", "abbbd", false, false},
      {"*.t?t", "a.b.txt", false, true},
      {"exact", "exact", false, true},
      {"exact", "exactly", false, false},
      {"", "", false, true},
      {"", "a", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchWildcard(c.wildcard, c.name, c.caseSensitive), c.matches)
        << "'" << c.wildcard << "' against '" << c.name << "'" << (c.caseSensitive ? " (case)" : "");
  }
}

// The same pair can match or fail by mode alone. "docs\*.txt" reaches docs\sub\a.txt with
// UnderFolderIfWild but not with SameFolder, while the exact "docs\a.txt" reaches it with
// UnderFolder but not with UnderFolderIfWild. NamesOnly ignores the folders on both sides.
TEST(NameMatchesTest, Modes) {
  struct Case {
    const char* mask;
    const char* name;
    uint32_t mode;
    bool matches;
  };
  // The temporary-file rule needs the whole prefix with its last underscore: "__quz_tmp1" is
  // refused in each mode tried with "*", while "__quz" is an ordinary name.
  const Case cases[] = {
      // A mask that names a folder matches the folder and everything inside it.
      {"docs", "docs\\a.txt", UnderFolderIfWild, true},
      {"docs", "docs", UnderFolderIfWild, true},
      {"docs", "docs/a.txt", SameFolder, true},
      {"docs", "docsx\\a.txt", UnderFolderIfWild, false},
      {"docs", "docs\\a.txt", SameFolderStrict, false},
      {"DOCS", "docs\\a.txt", UnderFolderIfWild, true},
      {"DOCS", "docs\\a.txt", UnderFolderIfWild | MatchCaseSensitive, false},
      // Wildcards in the name part reach into sub-folders in mode 4, an exact name does not.
      {"docs\\*.txt", "docs\\sub\\a.txt", UnderFolderIfWild, true},
      {"docs\\*.txt", "other\\a.txt", UnderFolderIfWild, false},
      {"docs\\a.txt", "docs\\sub\\a.txt", UnderFolderIfWild, false},
      {"docs\\a.txt", "docs\\a.txt", UnderFolderIfWild, true},
      {"docs\\*.txt", "docs\\sub\\a.txt", SameFolder, false},
      {"docs\\*.txt", "docs\\a.txt", SameFolder, true},
      {"docs\\a.txt", "docs\\sub\\a.txt", UnderFolder, true},
      {"docs\\*.txt", "docs\\a.dat", UnderFolder, false},
      {"*", "any\\where\\f.x", UnderFolderIfWild, true},
      {"*", "any\\where\\f.x", SameFolder, false},
      {"*.txt", "any\\f.txt", NamesOnly, true},
      {"other\\*.txt", "any\\f.txt", NamesOnly, true},
      // Wildcards in the folder part: the whole mask against the whole name.
      {"d*\\a.txt", "docs\\a.txt", UnderFolder, true},
      {"d*\\a.txt", "x\\a.txt", UnderFolder, false},
      // The program's own temporary files never match, except inside a folder named by the mask.
      {"*", "__quz_tmp1", NamesOnly, false},
      {"*", "__QUZ_x", SameFolder, false},
      {"*", "__quz_tmp1", UnderFolderIfWild, false},
      {"*", "dir\\__quz_tmp1", UnderFolder, false},
      {"*", "__quz_tmp1", SameFolderStrict | MatchCaseSensitive, false},
      {"docs", "docs\\__quz_x", UnderFolderIfWild, true},
      {"*", "__quz", UnderFolderIfWild, true},
  };
  for (const Case& c : cases) {
    // The mode is printed in hex so that an added flag can be told from the base mode.
    EXPECT_EQ(NameMatches(c.mask, c.name, c.mode), c.matches)
        << "'" << c.mask << "' against '" << c.name << "' mode " << std::hex << c.mode;
  }
}

}  // namespace
