/*
 * Feeds installer scripts to RunScriptPass and checks what each pass changes. The same script text
 * is read once per pass, and a command acts only in the passes meant for it. Results arrive in
 * three places: the ScriptDialog passed in, the global settings and front-end state, and files in
 * the sandbox. Because the globals outlive a table row, the loops reset them before they set their
 * inputs and run the pass.
 */
#include "app/script_passes.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "install_fixture.h"
#include "platform/environment.h"
#include "platform/run_state.h"
#include "ui/front_end_state.h"

namespace {

// Adds a dialog to the sandbox. It is zero-filled, so a test starts with no title, no destination,
// no choices and no question callback.
class ScriptPassTest : public InstallSandbox {
 protected:
  // The base goes first because it resets the settings and enters the sandbox; TearDown runs in
  // the opposite order.
  void SetUp() override {
    InstallSandbox::SetUp();
    dialog = static_cast<ScriptDialog*>(calloc(1, sizeof(ScriptDialog)));
  }
  void TearDown() override {
    free(dialog);
    InstallSandbox::TearDown();
  }
  ScriptDialog* dialog = nullptr;
};

// One command of each kind, each leaving a mark that tells whether it ran.
const char kEveryCommand[] =
    "Delete=old.txt\r\n"
    "Text=hello\r\n"
    "Title=My title\r\n"
    "Path=.\\chosen\r\n"
    "Setup=/bin/sh -c \"echo > setup.ran\"\r\n"
    "TempMode\r\n"
    "License=Terms\r\n"
    "{\r\n"
    "license text\r\n"
    "}\r\n"
    "Presetup=/bin/sh -c \"echo > presetup.ran\"\r\n"
    "Shortcut=D,target.bin,,,Link\r\n"
    "SavePath\r\n";

// marks lists the expected effects separated by spaces, in the order of the mark calls in the
// loop.
struct PassCase {
  ScriptPass pass;
  const char* marks;
};

// Runs one script holding every kind of command through each pass in turn. The marks are compared
// as a whole string, so a command that acts in a foreign pass fails the case just as one that does
// not act in its own.
TEST_F(ScriptPassTest, EachCommandActsInItsPass) {
  const PassCase cases[] = {
      {PassFlags, "tempmode savepath"},
      {PassDialog, "text title path"},
      {PassLicense, "license"},
      {PassTempFolder, "tempfolder"},
      {PassPresetup, "presetup"},
      {PassDelete, "delete"},
      {PassShortcut, "shortcut"},
      {PassSetup, "setup"},
  };
  for (const PassCase& c : cases) {
    SCOPED_TRACE(c.marks);
    EmptyFolder(Dest());
    EmptyFolder(Home());
    EmptyFolder(root / "tmp");
    ASSERT_TRUE(WriteWholeFile(Dest() + "/old.txt", "x"));
    // A shortcut is made only to a target that is there.
    ASSERT_TRUE(WriteWholeFile(Dest() + "/target.bin", "t"));
    // Both texts are heap blocks, so they are released while the settings still hold their
    // pointers.
    free(sfxSettings.scriptText);
    free(sfxSettings.licenseText);
    ResetSfxSettings();
    // This also clears the question callback. That is fine here, since a TempMode without a value
    // asks nothing.
    memset(dialog, 0, sizeof *dialog);
    // A Setup is waited for in TempMode, so that its mark is there when the pass returns.
    frontEnd.tempMode = c.pass == PassSetup;

    RunScriptPass(c.pass, kEveryCommand, dialog);

    std::string marks;
    auto mark = [&](bool happened, const char* name) {
      if (!happened) return;
      if (!marks.empty()) marks += " ";
      marks += name;
    };
    mark(frontEnd.silentMode == 2, "tempmode");
    mark(sfxSettings.savePath, "savepath");
    mark(sfxSettings.scriptText != nullptr, "text");
    mark(dialog->titleSet, "title");
    // Path and the temporary folder both set the destination, so the two marks are told apart by
    // its content: "chosen" here, a /QuzSFX name below.
    mark(dialog->destinationSet && strcmp(dialog->destination, "chosen") == 0, "path");
    mark(sfxSettings.licenseText != nullptr, "license");
    mark(dialog->destinationSet && strstr(dialog->destination, "/QuzSFX") != nullptr, "tempfolder");
    mark(access("presetup.ran", F_OK) == 0, "presetup");
    // This mark is the inverse of the others: the command ran if the file is gone.
    mark(access("old.txt", F_OK) != 0, "delete");
    mark(access((Home() + "/Desktop/Link.desktop").c_str(), F_OK) == 0, "shortcut");
    mark(access("setup.ran", F_OK) == 0, "setup");
    EXPECT_EQ(c.marks, marks);
  }
}

// Text accumulates, with <br> between the pieces, while for Title and Path the last one wins.
// Command names match in any letter case, but a space before the name or before the equals sign
// makes the line ordinary text. Spaces at the end of a block line are cut.
TEST_F(ScriptPassTest, DialogPassResults) {
  RunScriptPass(PassDialog,
                "Text=one\nTitle=First\npath=first\nTitle=\nText\n{\nblock line   \n}\nText=two\n"
                " Title=ignored\nTitle =ignored\nPath=.\\second\n",
                dialog);
  EXPECT_STREQ(sfxSettings.scriptText, "one<br>block line\r\n<br>two");
  // The empty "Title=" replaces First and still counts as a title that was set.
  EXPECT_TRUE(dialog->titleSet);
  EXPECT_STREQ(dialog->title, "");
  EXPECT_STREQ(dialog->destination, "second");
  // Each Path is kept as a choice in script order, and the last is also the destination.
  ASSERT_EQ(dialog->choiceCount, 2);
  EXPECT_STREQ(dialog->choices[0], (Home() + "/.local/opt/first").c_str());
  EXPECT_STREQ(dialog->choices[1], "second");
}

// A destination from the command line takes precedence; the script's Path then leaves both the
// dialog and scriptPath alone.
TEST_F(ScriptPassTest, PathIsSkippedAfterTheDestinationSwitch) {
  strcpy(sfxSettings.initialDestination, "given");
  RunScriptPass(PassDialog, "Path=.\\other\n", dialog);
  EXPECT_FALSE(dialog->destinationSet);
  EXPECT_STREQ(sfxSettings.scriptPath, "");
}

// A line within a Text block is collected as text and also carried out, so Title shows up in both
// results.
TEST_F(ScriptPassTest, BlockLinesAreCommandsToo) {
  RunScriptPass(PassDialog, "Text\n{\nTitle=from the block\n}\n", dialog);
  EXPECT_STREQ(sfxSettings.scriptText, "Title=from the block\r\n");
  EXPECT_STREQ(dialog->title, "from the block");
}

struct ModeCase {
  const char* label;
  const char* script;
  int startMode;
  bool fromCommandLine;
  ScriptPass pass;
  int silentMode;
  bool overwriteAll;
  bool skipAll;
};

// Silent and Overwrite act in whichever pass reads them, so the rows vary the pass; TempMode
// raises the mode in the flags pass only. Silent=0 does not undo an earlier Silent=1, but it does
// undo the mode 2 that TempMode set, which makes the order of the two lines matter. A mode from
// the command line is not changed by the script.
TEST_F(ScriptPassTest, SilentAndOverwriteTable) {
  const ModeCase cases[] = {
      {"Silent without value", "Silent\n", 0, false, PassDialog, 2, false, false},
      {"Silent=1", "Silent=1\n", 0, false, PassDelete, 1, false, false},
      {"Silent=1 then Silent=0", "Silent=1\nSilent=0\n", 0, false, PassDialog, 1, false, false},
      {"-s is never lowered", "Silent=0\n", 1, true, PassDialog, 1, false, false},
      {"-s2 is never raised", "Silent=1\n", 2, true, PassDialog, 2, false, false},
      {"Silent=x", "Silent=x\n", 0, false, PassSetup, 2, false, false},
      {"TempMode alone starts by itself", "TempMode\n", 0, false, PassFlags, 2, false, false},
      {"Silent=0 before TempMode: mode 2 after the flags", "Silent=0\nTempMode\n", 0, false, PassFlags, 2, false,
       false},
      {"Silent=0 after TempMode: mode 0 after the flags", "TempMode\nSilent=0\n", 0, false, PassFlags, 0, false,
       false},
      {"TempMode does not change the mode outside the flags", "TempMode\n", 0, false, PassDialog, 0, false, false},
      {"Overwrite alone replaces", "Overwrite\n", 0, false, PassShortcut, 0, true, false},
      {"Overwrite=2 keeps", "Overwrite=2\n", 0, false, PassDialog, 0, false, true},
      {"Overwrite=0 after =1 asks", "Overwrite=1\nOverwrite=0\n", 0, false, PassDialog, 0, false, false},
      {"Overwrite=9 changes nothing", "Overwrite=1\nOverwrite=9\n", 0, false, PassDialog, 0, true, false},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.label);
    ResetSfxSettings();
    // Has to follow the reset, which would otherwise wipe the starting mode.
    frontEnd.silentMode = c.startMode;
    sfxSettings.silentFromCommandLine = c.fromCommandLine;
    RunScriptPass(c.pass, c.script, dialog);
    EXPECT_EQ(c.silentMode, frontEnd.silentMode);
    EXPECT_EQ(c.overwriteAll, frontEnd.overwriteAll);
    EXPECT_EQ(c.skipAll, frontEnd.skipAll);
  }
}

// The TempMode question as the dialog receives it, and the answer it gives.
std::vector<std::string> asked;
bool answerYes;
// Stands in for the dialog's yes/no box. A plain function cannot capture the test's state, so
// question and answer travel through the two variables above.
bool RecordQuestion(const char* question, const char* title) {
  asked.push_back(std::string(question) + "|" + title);
  return answerYes;
}

struct QuestionCase {
  const char* label;
  const char* script;
  bool fromCommandLine;
  bool yes;
  const char* asked;  // "" when nothing is asked
  bool declined;
};

// The value splits into question and title at a comma or an at sign, and the two characters \n in
// it become a real line break.
TEST_F(ScriptPassTest, TempModeQuestionTable) {
  const QuestionCase cases[] = {
      {"comma", "TempMode=Install now?,Setup\n", false, true, "Install now?|Setup", false},
      {"at sign", "TempMode=Install now?@Setup\n", false, true, "Install now?|Setup", false},
      {"line break escape", "TempMode=Line one\\nLine two,T\n", false, true, "Line one\nLine two|T", false},
      {"no answer but Yes ends the run", "TempMode=Go?,T\n", false, false, "Go?|T", true},
      {"no value asks nothing", "TempMode\n", false, false, "", false},
      {"silent switch asks nothing", "TempMode=Go?,T\n", true, false, "", false},
  };
  for (const QuestionCase& c : cases) {
    SCOPED_TRACE(c.label);
    ResetSfxSettings();
    sfxSettings.silentFromCommandLine = c.fromCommandLine;
    memset(dialog, 0, sizeof *dialog);
    // Set after the memset, which would clear it again.
    dialog->askYesNo = RecordQuestion;
    asked.clear();
    answerYes = c.yes;
    RunScriptPass(PassTempFolder, c.script, dialog);
    EXPECT_EQ(std::string(c.asked), asked.empty() ? std::string() : asked[0]);
    EXPECT_EQ(c.declined, frontEnd.tempModeDeclined);
    EXPECT_EQ(c.declined, dialog->endDialog);
    // Declining also requests a stop of the run. The row after the declined one expects 0, so the
    // request must not carry over.
    EXPECT_EQ(c.declined ? 1 : 0, runState.stopRequest);
    // The folder is chosen whatever the answer.
    EXPECT_TRUE(dialog->destinationSet);
  }
}

// The second License has no value and keeps the title, but its block replaces the first text
// instead of adding to it. It also shows that a block may start without an opening brace.
TEST_F(ScriptPassTest, LicenseTitleAndText) {
  RunScriptPass(PassLicense, "License=Agreement\n{\nFirst\nSecond\n}\nLicense\nReplaced\n}\n", dialog);
  EXPECT_STREQ(dialog->licenseTitle, "Agreement");
  EXPECT_STREQ(sfxSettings.licenseText, "Replaced\r\n");
}

// A null script is accepted and does nothing. The second text contains an equals sign, but what
// precedes it is no command name.
TEST_F(ScriptPassTest, NullScriptAndOrdinaryText) {
  RunScriptPass(PassDialog, nullptr, dialog);
  RunScriptPass(PassDialog, "Just a comment.\nNo commands = here\n", dialog);
  EXPECT_EQ(sfxSettings.scriptText, nullptr);
  EXPECT_FALSE(dialog->titleSet);
  EXPECT_FALSE(dialog->destinationSet);
}

TEST_F(ScriptPassTest, SfxVariablesExpandInValues) {
  // Written before the pass, because the variable is looked up while the value is being read.
  WriteEnvironment("sfxname", "/path/to/setup");
  RunScriptPass(PassDialog, "Title=%sfxname%\n", dialog);
  EXPECT_STREQ(dialog->title, "/path/to/setup");
}

}  // namespace
