// The Windows module reads its texts from the string table of its resources; the other programs from the table
// compiled into the engine. Both must say the same.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include "platform/messages.h"

namespace {

// The resource compiler's string syntax: "" is a quote, \n a line feed.
std::string Unescape(const std::string& quoted) {
  std::string text;
  for (size_t i = 0; i < quoted.size(); ++i) {
    if (quoted[i] == '"' && i + 1 < quoted.size() && quoted[i + 1] == '"') {
      text += '"';
      ++i;
    } else if (quoted[i] == '\\' && i + 1 < quoted.size() && quoted[i + 1] == 'n') {
      text += '\n';
      ++i;
    } else {
      text += quoted[i];
    }
  }
  return text;
}

TEST(StringTableResource, HoldsEveryTextOfTheEngineTable) {
  std::ifstream in(std::string(QUZ_SOURCE_DIR) + "/src/resources/quzsfx.rc");
#ifdef _WIN32
  // Under wine the source tree's POSIX path does not open; the native run checks the table.
  if (!in) GTEST_SKIP() << "resource script not reachable from the Windows build";
#endif
  ASSERT_TRUE(in) << "resource script not found";
  const std::regex entry(R"re(^\s*(\d+),\s*"((?:[^"]|"")*)"\s*$)re");
  bool inTable = false;
  int entries = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("STRINGTABLE", 0) == 0) inTable = true;
    std::smatch match;
    if (!inTable || !std::regex_match(line, match, entry)) continue;
    const int id = std::stoi(match[1]);
    EXPECT_EQ(Unescape(match[2]), StringTableText(id)) << "id " << id;
    ++entries;
  }
  for (int id = 100; id < 1200; ++id) {
    if (StringTableText(id)[0] == 0) continue;
    --entries;
  }
  EXPECT_EQ(entries, 0) << "the resource and the engine table hold different sets of ids";
}

}  // namespace
