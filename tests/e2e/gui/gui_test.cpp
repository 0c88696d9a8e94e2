// The Windows module driven as a user would under wine: the start dialog against its template, Install into a
// typed folder, the replace question, the password request, the next-volume request, Cancel during the
// extraction, the message log after errors, and a destination that cannot be entered.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pack/archive_writer.h"
#include "pack/pe_image.h"
#include "temp_folder.h"
#include "wine_session.h"

namespace {

constexpr char kStartCaption[] = "Tabrel self-extracting archive";
constexpr int kAppearMs = 60000;  // the first wine start of a run prepares the prefix
constexpr int kRunMs = 120000;
const std::string kAppear = std::to_string(kAppearMs);

class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = MissingGuiSetup();
    ASSERT_EQ(missing, "") << "the GUI tests cannot run";
  }

  // The module with the archive appended, as setup.exe (or another name) in the test's folder.
  std::string Module(const ArchiveWriter& writer, const std::string& name = "setup.exe") {
    const std::string path = folder / name;
    EXPECT_TRUE(MakeWindowsSelfExtractor(path, writer.bytes));
    return path;
  }

  void Start(const std::string& module, std::vector<std::string> arguments = {}) {
    arguments.insert(arguments.begin(), module);
    ASSERT_TRUE(program.Start(arguments, folder.Path()));
  }

  void Run(const std::vector<std::string>& commands) {
    const DriverResult result = Drive(commands);
    EXPECT_TRUE(result.ok) << result.err;
  }

  std::string Out() const { return folder / "out"; }
  std::string WinOut() const { return WindowsPath(Out()); }

  TempFolder folder;
  WineProgram program;
};

ArchiveWriter Archive(const std::vector<PackEntry>& entries) {
  ArchiveWriter writer;
  writer.Begin();
  for (const PackEntry& entry : entries) writer.Add(entry);
  writer.End();
  return writer;
}

// The start dialog's controls where the template puts them, with their classes and texts.
struct ControlCase {
  const char* id;
  const char* className;
  const char* text;  // nullptr: not compared
  int x, y, width, height;
};

const ControlCase kStartControls[] = {
    {"105", "Static", "", 6, 9, 0, 0},  // a bitmap control takes the size of its picture
    // A drop-down combo box is as tall as its edit field; the template's height is that of its open list.
    {"101", "ComboBox", nullptr, 75, 157, 0, 0},
    {"102", "Button", "Bro&wse...", 278, 156, 60, 14},
    {"104", "msctls_progress32", "", 75, 185, 264, 10},
    {"1", "Button", "Install", 211, 207, 60, 14},
    {"2", "Button", "Cancel", 278, 207, 60, 14},
};

const ControlCase kReplaceControls[] = {
    {"101", "Static", nullptr, 9, 18, 149, 8},     {"102", "Static", nullptr, 10, 46, 18, 20},
    {"104", "Static", nullptr, 37, 47, 121, 8},    {"106", "Static", nullptr, 37, 57, 121, 8},
    {"103", "Static", nullptr, 10, 84, 18, 20},    {"105", "Static", nullptr, 37, 85, 121, 8},
    {"107", "Static", nullptr, 37, 95, 121, 8},    {"108", "Button", "&Yes", 9, 115, 50, 13},
    {"111", "Button", "Yes to &All", 59, 115, 50, 13}, {"110", "Button", "&Rename", 109, 115, 50, 13},
    {"109", "Button", "&No", 9, 128, 50, 13},      {"112", "Button", "No to A&ll", 59, 128, 50, 13},
    {"113", "Button", "&Cancel", 109, 128, 50, 13},
};

const ControlCase kPasswordControls[] = {
    {"101", "Edit", "", 6, 26, 170, 12},
    {"1", "Button", "OK", 36, 48, 50, 14},
    {"2", "Button", "Cancel", 96, 48, 50, 14},
    {"102", "Static", nullptr, 6, 16, 170, 8},
};

const ControlCase kNextVolumeControls[] = {
    {"101", "Edit", nullptr, 13, 53, 168, 12},
    {"102", "Button", "&Browse...", 131, 36, 50, 14},
    {"1", "Button", "OK", 42, 119, 50, 14},
    {"2", "Button", "Cancel", 102, 119, 50, 14},
};

// Driver commands that find the dialog and check each control's class, place and text.
template <size_t N>
std::vector<std::string> CheckControls(const char* caption, int width, int height,
                                       const ControlCase (&controls)[N]) {
  std::vector<std::string> commands = {"wait", caption, "30000", "units", std::to_string(width),
                                       std::to_string(height)};
  for (const ControlCase& c : controls) {
    commands.insert(commands.end(), {"class", c.id, c.className});
    if (c.width == 0) {
      commands.insert(commands.end(), {"place", c.id, std::to_string(c.x), std::to_string(c.y)});
    } else {
      commands.insert(commands.end(), {"layout", c.id, std::to_string(c.x), std::to_string(c.y),
                                       std::to_string(c.width), std::to_string(c.height)});
    }
    if (c.text != nullptr) commands.insert(commands.end(), {"expect", c.id, c.text});
  }
  return commands;
}

TEST_F(GuiTest, StartDialogFollowsItsTemplateAndCancelEndsWithNothingDone) {
  Start(Module(Archive({FileEntry("a.txt", "alpha")})));
  std::vector<std::string> commands = {"wait", kStartCaption, kAppear};
  const std::vector<std::string> checks = CheckControls(kStartCaption, 347, 224, kStartControls);
  commands.insert(commands.end(), checks.begin(), checks.end());
  // The message log replaces the template's edit control, one pixel larger each way.
  commands.insert(commands.end(), {"class", "103", "RichEdit20W", "layout", "103", "75", "9", "264", "131"});
  // The picture, larger than its box, is scaled into it: it ends above the separator line.
  commands.insert(commands.end(), {"within", "105", "6", "9", "61", "186"});
  commands.insert(commands.end(), {"expect", "101", WindowsPath(folder.Path())});
  commands.insert(commands.end(), {"enabled", "101", "1", "enabled", "102", "1"});
  Run(commands);
  Screenshot("start-dialog", kStartCaption);
  Run({"wait", kStartCaption, kAppear, "click", "2", "gone", "20000"});
  EXPECT_EQ(program.Wait(kRunMs), 255);
  EXPECT_EQ(ListTree(folder.Path()), "setup.exe:" + std::to_string(std::filesystem::file_size(folder / "setup.exe")));
}

TEST_F(GuiTest, InstallExtractsIntoTheTypedFolder) {
  ArchiveWriter writer = Archive({FileEntry("a.txt", "alpha")});
  Start(Module(writer));
  const std::string typed = WindowsPath(folder / "typed/deeper");
  Run({"wait", kStartCaption, kAppear, "settext", "101", typed, "click", "1", "gone", "60000"});
  EXPECT_EQ(program.Wait(kRunMs), 0);
  EXPECT_EQ(ListTree(folder / "typed"), "deeper/;deeper/a.txt:5");
}

// The replace question answered each way.
struct ReplaceCase {
  const char* label;
  const char* button;
  int exitCode;
  const char* first;   // a.txt afterwards
  const char* second;  // b.txt afterwards
  int questions;       // how many times the question is answered
};

const ReplaceCase kReplaceCases[] = {
    {"yes replaces this file and asks again", "108", 0, "new a", "new b", 2},
    // Keeping every file extracts nothing, which the extraction reports as a warning.
    {"no keeps this file and asks again", "109", 1, "old", "old", 2},
    {"yes to all replaces every file after one question", "111", 0, "new a", "new b", 1},
    {"no to all keeps every file after one question", "112", 1, "old", "old", 1},
    // The run ends at once; the dialog stays with its log and Close until the user closes it.
    {"cancel stops the run", "113", 255, "old", "old", 1},
};

TEST_F(GuiTest, ReplaceQuestionAnsweredEachWay) {
  for (const ReplaceCase& c : kReplaceCases) {
    SCOPED_TRACE(c.label);
    EmptyFolder(folder.Path());
    std::filesystem::create_directories(Out());
    ASSERT_TRUE(WriteWholeFile(Out() + "/a.txt", "old"));
    ASSERT_TRUE(WriteWholeFile(Out() + "/b.txt", "old"));
    Start(Module(Archive({FileEntry("a.txt", "new a"), FileEntry("b.txt", "new b")})), {"-d" + WinOut()});
    Run({"wait", kStartCaption, kAppear, "click", "1", "wait", "Confirm file replace", "30000", "contains", "101",
         "a.txt", "contains", "104", "3 bytes", "contains", "105", "5 bytes", "contains", "106", "modified on"});
    if (c.button == std::string("108")) {
      Run(CheckControls("Confirm file replace", 168, 145, kReplaceControls));
      Screenshot("replace-dialog", "Confirm file replace");
    }
    Run({"wait", "Confirm file replace", "30000", "click", c.button, "gone", "30000"});
    if (c.questions == 2) {
      Run({"wait", "Confirm file replace", "30000", "contains", "101", "b.txt", "click", c.button});
    }
    if (c.exitCode == 255) Run({"wait", kStartCaption, "30000", "expect", "1", "Close", "click", "1"});
    EXPECT_EQ(program.Wait(kRunMs), c.exitCode);
    EXPECT_EQ(ReadWholeFile(Out() + "/a.txt"), c.first);
    EXPECT_EQ(ReadWholeFile(Out() + "/b.txt"), c.second);
  }
}

TEST_F(GuiTest, RenameWritesTheEntryUnderTheTypedName) {
  std::filesystem::create_directories(Out());
  ASSERT_TRUE(WriteWholeFile(Out() + "/a.txt", "old"));
  Start(Module(Archive({FileEntry("a.txt", "new a")})), {"-d" + WinOut()});
  Run({"wait", kStartCaption, kAppear, "click", "1", "wait", "Confirm file replace", "30000", "click", "110",
       "wait", "Rename", "30000", "contains", "101", "a.txt", "settext", "102", "renamed.txt", "click", "1"});
  EXPECT_EQ(program.Wait(kRunMs), 0);
  EXPECT_EQ(ListTree(Out()), "a.txt:3;renamed.txt:5");
}

// The password request for an encrypted file: the wrong password, the right one, and Cancel.
struct PasswordCase {
  const char* label;
  const char* typed;  // nullptr: Cancel
  int exitCode;
  const char* tree;
};

const PasswordCase kPasswordCases[] = {
    {"the right password extracts", "secret", 0, "hidden.txt:8"},
    {"a wrong password leaves an error in the log", "wrong", 3, ""},
    // Cancel at the question is the user's cancel request: the run ends as cancelled, not as a warning.
    {"cancel stops the run with nothing extracted", nullptr, 255, ""},
};

TEST_F(GuiTest, PasswordRequest) {
  PackEntry entry = FileEntry("hidden.txt", "treasure");
  entry.password = "secret";
  for (const PasswordCase& c : kPasswordCases) {
    SCOPED_TRACE(c.label);
    EmptyFolder(folder.Path());
    Start(Module(Archive({entry})), {"-d" + WinOut()});
    Run({"wait", kStartCaption, kAppear, "click", "1", "wait", "Enter password", "30000", "contains", "102",
         "hidden.txt"});
    if (c.typed == nullptr) {
      Run({"wait", "Enter password", "30000", "click", "2"});
    } else {
      Run(CheckControls("Enter password", 183, 67, kPasswordControls));
      Screenshot("password-dialog", "Enter password");
      Run({"wait", "Enter password", "30000", "settext", "101", c.typed, "click", "1"});
    }
    if (c.exitCode == 3) {
      // The run ends with the error message, the log with the error line, and Install reading Close.
      Run({"wait", "Error", "60000", "click", "1", "wait", kStartCaption, "30000", "expect", "1", "Close",
           "contains", "103", "CRC failed in the encrypted file hidden.txt", "contains", "103",
           "Extracting hidden.txt"});
      Screenshot("message-log", kStartCaption);
      Run({"wait", kStartCaption, "30000", "click", "1"});
    }
    EXPECT_EQ(program.Wait(kRunMs), c.exitCode);
    std::filesystem::create_directories(Out());
    EXPECT_EQ(ListTree(Out()), c.tree);
  }
}

TEST_F(GuiTest, MissingVolumeIsSuppliedThroughTheRequest) {
  const std::string corpus = std::string(QUZ_SOURCE_DIR) + "/../shared/corpus";
  if (!std::filesystem::exists(corpus + "/vol_one.part1.quz")) GTEST_SKIP() << "no corpus at " << corpus;
  std::ifstream first(corpus + "/vol_one.part1.quz", std::ios::binary);
  ArchiveWriter writer;
  writer.bytes.assign(std::istreambuf_iterator<char>(first), std::istreambuf_iterator<char>());
  const std::string module = Module(writer, "setup.part1.exe");
  std::filesystem::create_directories(folder / "moved");
  std::filesystem::copy_file(corpus + "/vol_one.part2.quz", folder / "moved/setup.part2.quz");
  std::filesystem::copy_file(corpus + "/vol_one.part3.quz", folder / "moved/setup.part3.quz");
  Start(module, {"-d" + WinOut()});
  Run({"wait", kStartCaption, kAppear, "click", "1", "wait", "Next volume is required", "60000", "contains",
       "101", "setup.part2.quz"});
  Run(CheckControls("Next volume is required", 194, 139, kNextVolumeControls));
  Screenshot("next-volume-dialog", "Next volume is required");
  Run({"wait", "Next volume is required", "30000", "settext", "101", WindowsPath(folder / "moved/setup.part2.quz"),
       "click", "1"});
  EXPECT_EQ(program.Wait(kRunMs), 0);
  EXPECT_EQ(ListTree(Out()), "LibarchiveAddingTest.html:20111");
}

TEST_F(GuiTest, CancelDuringExtractionRemovesTheUnfinishedFile) {
  // Large enough that the extraction is still running when the driver sees the progress move.
  std::string big(768u << 20, '\0');
  uint32_t state = 12345;
  for (size_t i = 0; i < big.size(); i += 4096) {
    state = state * 1103515245u + 12345u;
    big[i] = static_cast<char>(state >> 24);
  }
  Start(Module(Archive({FileEntry("big.bin", big)})), {"-d" + WinOut()});
  big.clear();
  Run({"wait", kStartCaption, kAppear, "click", "1", "progress", "104", "1", "60000", "enabled", "1", "0",
       "enabled", "101", "0", "enabled", "102", "0", "click", "2", "gone", "60000"});
  EXPECT_EQ(program.Wait(kRunMs), 255);
  std::filesystem::create_directories(Out());
  EXPECT_EQ(ListTree(Out()), "");
}

TEST_F(GuiTest, ErrorsKeepTheDialogOpenWithTheLog) {
  PackEntry damaged = FileEntry("bad.txt", "bad data");
  damaged.crcGiven = true;
  damaged.dataCrc = 0x12345678;
  Start(Module(Archive({FileEntry("good.txt", "good"), damaged})), {"-d" + WinOut()});
  Run({"wait", kStartCaption, kAppear, "click", "1", "wait", "Error", "60000"});
  Screenshot("error-message", "Error");
  Run({"wait", "Error", "30000", "click", "1", "wait", kStartCaption, "30000", "expect", "1", "Close", "enabled", "1", "1", "contains",
       "103", "Extracting good.txt", "contains", "103", "CRC failed in bad.txt", "progress", "104", "1", "1000",
       "click", "1", "gone", "30000"});
  EXPECT_EQ(program.Wait(kRunMs), 3);
  EXPECT_EQ(ReadWholeFile(Out() + "/good.txt"), "good");
}

// The script in the archive comment: a licence first, then the start dialog with the script's title and text.
struct LicenseCase {
  const char* label;
  const char* button;
  int exitCode;
  const char* tree;
};

const LicenseCase kLicenseCases[] = {
    {"declining ends the run before anything is extracted", "2", 255, ""},
    {"accepting leads to the start dialog with the script's title and text", "1", 0, "a.txt:5"},
};

TEST_F(GuiTest, LicenceFromTheScript) {
  for (const LicenseCase& c : kLicenseCases) {
    SCOPED_TRACE(c.label);
    EmptyFolder(folder.Path());
    ArchiveWriter writer;
    writer.Begin();
    writer.AddComment("Title=Demo installer\r\nText=Welcome to <b>Demo</b>\r\nLicense=Demo licence\r\n{\r\n"
                      "Use it <i>kindly</i>.\r\n}\r\n");
    writer.AddFile("a.txt", "alpha");
    writer.End();
    Start(Module(writer), {"-d" + WinOut()});
    Run({"wait", "Demo licence", kAppear, "contains", "101", "Use it kindly.", "expect", "1", "Accept", "expect", "2",
         "Decline", "unselected", "101", "units", "347", "224", "within", "102", "6", "9", "61", "186"});
    if (c.exitCode == 0) Screenshot("licence-dialog", "Demo licence");
    Run({"wait", "Demo licence", "30000", "click", c.button, "gone", "30000"});
    if (c.exitCode == 0) {
      Run({"wait", "Demo installer", "30000", "contains", "103", "Welcome to Demo", "click", "1", "gone", "60000"});
    }
    EXPECT_EQ(program.Wait(kRunMs), c.exitCode);
    std::filesystem::create_directories(Out());
    EXPECT_EQ(ListTree(Out()), c.tree);
  }
}

// Without the browser control the licence shows in the plain view: a plain text line by line as written, HTML
// with its paragraphs and list items on lines of their own, and nothing selected.
std::string WithoutCarriageReturns(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

struct PlainLicenceCase {
  const char* label;
  const char* licence;  // the script's block lines
  const char* shown;    // the plain view's text
};

const PlainLicenceCase kPlainLicenceCases[] = {
    {"a plain text keeps its lines", "Terms of use\r\n\r\n1. Install it.\r\n2. Enjoy it.\r\n",
     "Terms of use\r\n\r\n1. Install it.\r\n2. Enjoy it.\r\n"},
    {"HTML gets line breaks for headings, paragraphs and list items",
     "<h1>MyApp 2.3</h1><p>This will install MyApp.</p>\r\n<ul><li>Desktop shortcut<li>Start menu entry</ul>\r\n",
     "MyApp 2.3\r\n\r\nThis will install MyApp.\r\n\r\nDesktop shortcut\r\nStart menu entry\r\n"},
};

TEST_F(GuiTest, LicenceInThePlainView) {
  for (const PlainLicenceCase& c : kPlainLicenceCases) {
    SCOPED_TRACE(c.label);
    EmptyFolder(folder.Path());
    ArchiveWriter writer;
    writer.Begin();
    writer.AddComment(std::string("License=Plain licence\r\n{\r\n") + c.licence + "}\r\n");
    writer.AddFile("a.txt", "alpha");
    writer.End();
    Start(Module(writer), {"-d" + WinOut()});
    const DriverResult shown = Drive({"wait", "Plain licence", kAppear, "unselected", "101", "print", "101"});
    EXPECT_TRUE(shown.ok) << shown.err;
    // The driver's output goes through a text-mode stream, which adds carriage returns of its own.
    EXPECT_EQ(WithoutCarriageReturns(shown.out), WithoutCarriageReturns(c.shown) + "\n");
    if (c.licence[0] == 'T') Screenshot("licence-plain-text", "Plain licence");
    Run({"wait", "Plain licence", "30000", "click", "2", "gone", "30000"});
    EXPECT_EQ(program.Wait(kRunMs), 255);
  }
}

// -d followed by the folder as a word of its own, and the help switches, which install nothing.
TEST_F(GuiTest, DestinationAsTheWordAfterDashD) {
  Start(Module(Archive({FileEntry("a.txt", "alpha")})), {"-s", "-d", WindowsPath(folder / "My Folder")});
  EXPECT_EQ(program.Wait(kRunMs), 0);
  EXPECT_EQ(ReadWholeFile(folder / "My Folder/a.txt"), "alpha");
}

TEST_F(GuiTest, HelpSwitchesListTheSwitches) {
  for (const char* help : {"/?", "-?", "--help"}) {
    SCOPED_TRACE(help);
    Start(Module(Archive({FileEntry("a.txt", "alpha")})), {help, "-s"});
    Run({"wait", "setup.exe", kAppear, "shows", "-d <folder>", "shows", "-s2", "click", "1", "gone", "30000"});
    EXPECT_EQ(program.Wait(kRunMs), 0);
    EXPECT_EQ(ListTree(folder.Path()), "setup.exe:" + std::to_string(std::filesystem::file_size(folder / "setup.exe")));
  }
}

// A UTF-8 script, with and without the byte-order mark: the caption and the text show every character, and the
// folder of Path gets its name right.
TEST_F(GuiTest, Utf8ScriptShowsAndInstallsWhole) {
  const std::string title = "\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9 App \xE2\x80\x94 Setup \xE2\x9C\x93";
  const std::string text = "Gr\xC3\xB6\xC3\x9F" "e\xE2\x80\xA6";
  const std::string folderName = "\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9 App";
  for (const bool mark : {false, true}) {
    SCOPED_TRACE(mark ? "with the byte-order mark" : "without the byte-order mark");
    EmptyFolder(folder.Path());
    ArchiveWriter writer;
    writer.Begin();
    writer.AddComment(std::string(mark ? "\xEF\xBB\xBF" : "") + "Title=" + title + "\r\nText=" + text + "\r\nPath=" +
                      WinOut() + "\\" + folderName + "\r\n");
    writer.AddFile("a.txt", "alpha");
    writer.End();
    Start(Module(writer));
    // The driver finds the window by its caption in the code page, where the check mark is a "?" on both sides.
    const DriverResult shown = Drive({"wait", title, kAppear, "title", "printu", "103"});
    EXPECT_TRUE(shown.ok) << shown.err;
    EXPECT_EQ(WithoutCarriageReturns(shown.out), title + "\n" + text + "\n");
    if (mark) Screenshot("utf8-script", title);
    Run({"wait", title, "30000", "click", "1", "gone", "60000"});
    EXPECT_EQ(program.Wait(kRunMs), 0);
    EXPECT_EQ(ReadWholeFile(Out() + "/" + folderName + "/a.txt"), "alpha");
  }
}

// An entry whose Unicode name the code page cannot hold is named in the log as it is on disk.
TEST_F(GuiTest, LogShowsUnicodeNames) {
  PackEntry entry = FileEntry("note", "n");
  entry.name = "docs\\\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9 folder\\note \xE2\x9C\x93.txt";
  entry.nameForm = NameForm::Utf8;
  PackEntry damaged = FileEntry("bad.txt", "bad data");  // an error keeps the dialog open with the log
  damaged.crcGiven = true;
  damaged.dataCrc = 0x12345678;
  Start(Module(Archive({entry, damaged})), {"-d" + WinOut()});
  Run({"wait", kStartCaption, kAppear, "click", "1", "wait", "Error", "60000", "click", "1"});
  const DriverResult log = Drive({"wait", kStartCaption, "30000", "printu", "103", "click", "1"});
  EXPECT_TRUE(log.ok) << log.err;
  EXPECT_NE(log.out.find("docs\\\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9 folder\\note \xE2\x9C\x93.txt"), std::string::npos)
      << log.out;
  EXPECT_EQ(program.Wait(kRunMs), 3);
  EXPECT_EQ(ReadWholeFile(Out() + "/docs/\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9 folder/note \xE2\x9C\x93.txt"), "n");
}

TEST_F(GuiTest, DestinationThatCannotBeEnteredIsReported) {
  ASSERT_TRUE(WriteWholeFile(folder / "plain-file", "x"));
  Start(Module(Archive({FileEntry("a.txt", "alpha")})), {"-d" + WindowsPath(folder / "plain-file")});
  Run({"wait", kStartCaption, kAppear, "click", "1", "wait", "Error", "60000", "click", "1", "gone", "30000"});
  EXPECT_EQ(program.Wait(kRunMs), 1);
  EXPECT_EQ(ReadWholeFile(folder / "plain-file"), "x");
}

TEST_F(GuiTest, SilentModeTwoRunsByItselfWithTheFolderLocked) {
  std::filesystem::create_directories(Out());
  ASSERT_TRUE(WriteWholeFile(Out() + "/a.txt", "old"));
  // The replace question holds the run, so the start dialog can be looked at while it works.
  Start(Module(Archive({FileEntry("a.txt", "new a")})), {"-s2", "-d" + WinOut()});
  Run({"wait", "Confirm file replace", kAppear, "wait", kStartCaption, "10000", "enabled", "101", "0", "enabled",
       "1", "0", "wait", "Confirm file replace", "10000", "click", "108"});
  EXPECT_EQ(program.Wait(kRunMs), 0);
  EXPECT_EQ(ReadWholeFile(Out() + "/a.txt"), "new a");
}

}  // namespace

namespace {

// A 32-pixel icon of one colour: a 32-bit bitmap with an empty mask.
IconImage SolidIcon(uint8_t red, uint8_t green, uint8_t blue) {
  std::vector<uint8_t> data(40 + 32 * 32 * 4 + 32 * 4, 0);
  WriteLe32(data, 0, 40);
  WriteLe32(data, 4, 32);
  WriteLe32(data, 8, 64);  // the colours and the mask
  WriteLe16(data, 12, 1);
  WriteLe16(data, 14, 32);
  for (size_t at = 40; at < 40 + 32 * 32 * 4; at += 4) {
    data[at] = blue;
    data[at + 1] = green;
    data[at + 2] = red;
    data[at + 3] = 0xFF;
  }
  return {32, 32, 0, 1, 32, data};
}

// An installer whose module copy carries the author's icon (a magenta square) starts as before and shows it.
TEST_F(GuiTest, AuthorsIconShowsOnTheDialog) {
  ModuleBranding branding;
  branding.icon = {SolidIcon(0xFF, 0x00, 0xFF)};
  const std::string path = folder / "setup.exe";
  ASSERT_TRUE(MakeWindowsSelfExtractor(path, Archive({FileEntry("a.txt", "alpha")}).bytes, &branding));
  Start(path);
  // The dialogs and the side bitmap come from the rebuilt resources; the caption shows the icon (author-icon.png).
  Run({"wait", kStartCaption, kAppear, "class", "103", "RichEdit20W", "expect", "101", WindowsPath(folder.Path())});
  Run({"sleep", "1000"});
  Screenshot("author-icon", kStartCaption);
  Run({"wait", kStartCaption, kAppear, "click", "2", "gone", "20000"});
  EXPECT_EQ(program.Wait(kRunMs), 255);
}

}  // namespace
