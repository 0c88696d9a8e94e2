// The names arguments get in the archive: relative, backslashes between parts, nothing that leads outside the
// destination, and a word when something was taken off.
#include <gtest/gtest.h>

#include <string>

#include "pack/input_list.h"

namespace {

TEST(ArchiveNameOf, KeepsWhatLiesBelowTheCurrentFolder) {
  struct Case {
    const char* argument;
    const char* name;
    bool leadRemoved;
  };
  const Case cases[] = {
      {"in", "in", false},
      {"in/sub/", "in\\sub", false},
      {"./in/./sub", "in\\sub", false},
      {"in//sub", "in\\sub", false},
      {".", "", false},
      {"./", "", false},
      {"..", "", true},
      {"../in", "in", true},
      {"../../a/b", "a\\b", true},
      {"in/../out/x", "out\\x", true},
      {"in/..", "", true},
      {"/home/me/project", "home\\me\\project", true},
      {"//server/share/x", "server\\share\\x", true},
      {"/", "", true},
      {"C:\\Users\\me", "Users\\me", true},
      {"C:file", "file", true},
      {"..name/x..", "..name\\x..", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    bool leadRemoved = false;
    EXPECT_EQ(c.name, ArchiveNameOf(c.argument, &leadRemoved));
    EXPECT_EQ(c.leadRemoved, leadRemoved);
  }
}

}  // namespace
