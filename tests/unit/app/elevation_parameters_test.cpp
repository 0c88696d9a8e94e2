/*
 * Builds the switch line handed to an elevated copy and feeds it back through the command-line
 * parser, so writer and reader are checked against each other. Both work on the global settings,
 * which the fixture resets around each test. A second test checks the size limit of the output
 * buffer.
 */
#include "app/elevation_parameters.h"

#include <gtest/gtest.h>

#include <string>

#include "app/command_line.h"
#include "app/sfx_settings.h"

namespace {

// The parameters as the elevated copy reads them back: every value arrives whole and nothing else is switched.
struct ElevationCase {
  const char* label;
  const char* destination;
  const char* setupParameters;
  const char* readDestination;
  const char* readSetupParameters;
};

// The third row holds quotes that would close the quoted value early: they are dropped and the
// rest stays text, so C:\x" -pstolen -s1 " reads back as one destination and sets no password.
const ElevationCase kCases[] = {
    {"plain values", "C:\\Program Files\\App", "/quiet", "C:\\Program Files\\App", "/quiet"},
    {"empty values", "", "", "", ""},
    {"a quote cannot end the value and add switches", "C:\\x\" -pstolen -s1 \"", "a\" -dC:\\Windows \"b",
     "C:\\x -pstolen -s1 ", "a -dC:\\Windows b"},
    {"switch-like text stays inside the value", "-s1 /d", "-p -el", "-s1 /d", "-p -el"},
};

class ElevationParametersTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSfxSettings(); }
  void TearDown() override { ResetSfxSettings(); }
};

TEST_F(ElevationParametersTest, ValuesArriveWholeAndThePasswordNeverTravels) {
  for (const ElevationCase& c : kCases) {
    SCOPED_TRACE(c.label);
    ResetSfxSettings();
    char parameters[2200];
    ASSERT_TRUE(BuildElevationParameters(c.destination, c.setupParameters, parameters, sizeof parameters));
    // The parser is given a whole command line, so a program name goes in front.
    ParseCommandLine((std::string("module.exe ") + parameters).c_str());
    EXPECT_TRUE(sfxSettings.elevatedInstance);
    EXPECT_EQ(frontEnd.silentMode, 2);
    EXPECT_STREQ(sfxSettings.initialDestination, c.readDestination);
    EXPECT_STREQ(sfxSettings.setupParameters, c.readSetupParameters);
    EXPECT_STREQ(frontEnd.password, "");
  }
}

TEST_F(ElevationParametersTest, ResultThatDoesNotFitIsRefused) {
  const std::string longFolder(1023, 'a');
  char small[64];
  EXPECT_FALSE(BuildElevationParameters(longFolder.c_str(), "", small, sizeof small));
  EXPECT_STREQ(small, "");
  // sizeof counts the terminating null: 20 characters plus 1 make the smallest buffer that still
  // succeeds.
  char exact[sizeof "-el -s2 \"-dab\" \"-sp\""];
  EXPECT_TRUE(BuildElevationParameters("ab", "", exact, sizeof exact));
  EXPECT_STREQ(exact, "-el -s2 \"-dab\" \"-sp\"");
}

}  // namespace
