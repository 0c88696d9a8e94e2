/*
 * Checks how a command line becomes settings, and how an argument array is joined into a line that
 * parses back to the same settings. The parser writes to the globals sfxSettings and frontEnd
 * instead of returning a result, so the tests compare those after each call. Everything depends on
 * ResetSfxSettings clearing both globals between cases. The tables hold one rule per row, with the
 * row's name or command line shown on failure.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>

#include "app/sfx_settings.h"

namespace {

// Rows of the table fill these fields by position, so a new field belongs at the end or every row
// must change.
struct Expected {
  std::string destination;
  std::string password;
  std::string setupParameters;
  int silentMode = 0;
  bool silentFromCommandLine = false;
  bool elevated = false;
};

struct ParseCase {
  const char* name;
  std::string commandLine;
  Expected expected;
};

// Resetting on both sides keeps these tests from inheriting global settings and from leaving any
// behind for other tests in the same program.
class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSfxSettings(); }
  void TearDown() override { ResetSfxSettings(); }
};

// Password and silent mode are read from frontEnd, the rest from sfxSettings. The trace adds the
// row's name to each failure, which would otherwise show only the values.
void ExpectSettings(const Expected& expected, const char* label) {
  SCOPED_TRACE(label);
  EXPECT_EQ(expected.destination, sfxSettings.initialDestination);
  EXPECT_EQ(expected.password, frontEnd.password);
  EXPECT_EQ(expected.setupParameters, sfxSettings.setupParameters);
  EXPECT_EQ(expected.silentMode, frontEnd.silentMode);
  EXPECT_EQ(expected.silentFromCommandLine, sfxSettings.silentFromCommandLine);
  EXPECT_EQ(expected.elevated, sfxSettings.elevatedInstance);
}

TEST_F(CommandLineTest, SwitchTable) {
  // Longer than the 1023 characters kept of one token. The "-d" uses two of them, so 1021 remain
  // for the destination, and the -s2 after it must still be read as a token of its own.
  const std::string longToken(2000, 'x');
  // Longer than the 127 characters kept of a password.
  const std::string longPassword(200, 'p');
  // The first token is the program path, so "-s -dX" sets only the destination. A bare -d takes
  // the following word unless that word is itself a switch: "-d out" gives "out", while "-d -s2"
  // leaves the destination empty and turns on silent mode 2. A bare -d at the end clears an
  // earlier value.
  const ParseCase cases[] = {
      {"program path only", "setup.exe", {"", "", "", 0, false, false}},
      {"empty line", "", {"", "", "", 0, false, false}},
      {"first token is never a switch", "-s -dX", {"X", "", "", 0, false, false}},
      {"first token starting with a dash alone", "-s2", {"", "", "", 0, false, false}},
      {"-s", "setup.exe -s", {"", "", "", 1, true, false}},
      {"-s1", "setup.exe -s1", {"", "", "", 1, true, false}},
      {"-s1 with trailing text", "setup.exe -s1xyz", {"", "", "", 1, true, false}},
      {"-s2", "setup.exe -s2", {"", "", "", 2, true, false}},
      {"-sp keeps silent mode", "setup.exe -sp/q", {"", "", "/q", 0, false, false}},
      {"-sx does nothing", "setup.exe -sx", {"", "", "", 0, false, false}},
      {"/D equals -d", "setup.exe /Dout", {"out", "", "", 0, false, false}},
      {"-d keeps the case of its value", "setup.exe -dMixed", {"Mixed", "", "", 0, false, false}},
      {"-d empty", "setup.exe -dfirst -d", {"", "", "", 0, false, false}},
      {"-EL", "setup.exe -EL", {"", "", "", 0, false, true}},
      {"-el", "setup.exe /el", {"", "", "", 0, false, true}},
      {"-e does nothing", "setup.exe -e", {"", "", "", 0, false, false}},
      {"-elx does nothing", "setup.exe -elx", {"", "", "", 0, false, false}},
      {"later -p wins", "setup.exe -pone -ptwo", {"", "two", "", 0, false, false}},
      {"password cut to 127", "setup.exe -p" + longPassword, {"", longPassword.substr(0, 127), "", 0, false, false}},
      {"whole token quoted", "setup.exe \"-dC:\\My Folder\"", {"C:\\My Folder", "", "", 0, false, false}},
      {"value quoted", "setup.exe -d\"C:\\My Folder\"", {"C:\\My Folder", "", "", 0, false, false}},
      {"quotes anywhere are dropped", "setup.exe -d\"a\"b\" c\"", {"ab c", "", "", 0, false, false}},
      {"tabs separate tokens", "setup.exe\t-s2\t-dA", {"A", "", "", 2, true, false}},
      {"plain words are ignored", "setup.exe install now", {"", "", "", 0, false, false}},
      {"a lone dash is ignored", "setup.exe - /", {"", "", "", 0, false, false}},
      {"later silent switch wins", "setup.exe -s2 -s", {"", "", "", 1, true, false}},
      {"a bare -d takes the next word", "setup.exe -d \"C:\\My Folder\" -s", {"C:\\My Folder", "", "", 1, true, false}},
      {"a bare /D takes the next word", "setup.exe /D out", {"out", "", "", 0, false, false}},
      {"a switch after a bare -d stays a switch", "setup.exe -d -s2", {"", "", "", 2, true, false}},
      {"a slash switch after a bare -d stays a switch", "setup.exe -d /s", {"", "", "", 1, true, false}},
      {"only one word is taken", "setup.exe -d C:\\My Folder", {"C:\\My", "", "", 0, false, false}},
      {"-d with its value joined takes no word", "setup.exe -dA B", {"A", "", "", 0, false, false}},
      {"long token keeps 1023 characters", "setup.exe -d" + longToken + " -s2",
       {std::string(1021, 'x'), "", "", 2, true, false}},
  };
  for (const ParseCase& c : cases) {
    // Each row states the complete result, so nothing may carry over from the row before: the
    // silent mode 2 of one row would fail the next.
    ResetSfxSettings();
    ParseCommandLine(c.commandLine.c_str());
    ExpectSettings(c.expected, c.name);
  }
}

// An argument is quoted when it is empty or contains a space or a tab; without quotes an empty one
// would vanish and the others would split into several tokens.
TEST_F(CommandLineTest, JoinedArgumentsReadBackAsTheSameSwitches) {
  struct JoinCase {
    std::vector<std::string> arguments;
    std::string joined;
  };
  const JoinCase cases[] = {
      {{"/opt/setup"}, "/opt/setup"},
      {{"/opt/my setup", "-s"}, "\"/opt/my setup\" -s"},
      {{"setup", "-d/tmp/a b", "", "-p\tx"}, "setup \"-d/tmp/a b\" \"\" \"-p\tx\""},
  };
  for (const JoinCase& c : cases) {
    std::vector<char*> argv;
    // The pointers refer to the strings in the table, which outlive argv. The cast is there
    // because JoinArguments takes main's argument type.
    for (const std::string& argument : c.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    GrowArray<char> line;
    JoinArguments(static_cast<int>(argv.size()), argv.data(), line);
    EXPECT_EQ(c.joined, line.Data());
  }
  // Spaces inside the path, the destination and the password must survive joining and parsing:
  // "-pse cret" is quoted as a whole and comes back as the password "se cret".
  const char* arguments[] = {"/opt/my setup", "-d/tmp/a folder", "-pse cret", "-s2"};
  GrowArray<char> line;
  JoinArguments(4, const_cast<char**>(arguments), line);
  // Needs no reset first, because the loop above only joins and SetUp has already cleared the
  // settings.
  ParseCommandLine(line.Data());
  ExpectSettings({"/tmp/a folder", "se cret", "", 2, true, false},
                 "round trip");
}

// Help may stand anywhere after the program path, but the token must match in full: "/?x" and "-h"
// do not count.
TEST_F(CommandLineTest, HelpSwitches) {
  const struct {
    const char* commandLine;
    bool help;
  } cases[] = {
      {"setup.exe /?", true},
      {"setup.exe -?", true},
      {"setup.exe --help", true},
      {"setup.exe -s /? -dX", true},
      {"/?", false},  // the program path is never a switch
      {"setup.exe -h", false},
      {"setup.exe \"-d\" /?x", false},
  };
  for (const auto& c : cases) {
    // Rows expecting false follow rows expecting true, so a flag left set would show up here as a
    // failure.
    ResetSfxSettings();
    ParseCommandLine(c.commandLine);
    EXPECT_EQ(c.help, sfxSettings.helpRequested) << c.commandLine;
  }
}

}  // namespace
