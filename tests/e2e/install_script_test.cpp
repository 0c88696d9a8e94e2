// The POSIX module running the installation script of its archive's comment: programs before and after the
// extraction, TempMode, Delete, shortcuts, the remembered destination, the silent and overwrite modes and the
// licence, on archives made by the fixture writer.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "install_fixture.h"
#include "pack/archive_writer.h"
#include "process.h"
#include "temp_folder.h"

namespace {

TEST_F(InstallScriptTest, SilentInstallDoesEverythingTheScriptSays) {
  const std::string dest = Opt("My App");
  std::filesystem::create_directories(dest);
  ASSERT_TRUE(WriteWholeFile(dest + "/old.log", "stale"));
  ASSERT_TRUE(WriteWholeFile(dest + "/notes.txt", "keep"));
  ASSERT_TRUE(WriteWholeFile(dest + "/app.bin", "old version"));
  // The Presetup is a program outside the archive: it runs before anything is extracted.
  const std::string presetup = folder / "pre.sh";
  ASSERT_TRUE(WriteWholeFile(presetup, "#!/bin/sh\nls > \"$HOME/pre.seen\"; echo \"$*\" > \"$HOME/pre.args\"\n"));
  chmod(presetup.c_str(), 0755);
  const std::string script =
      "Title=My App setup\r\n"
      "Silent=1\r\n"
      "Overwrite=1\r\n"
      "Path=My App\r\n"
      "SavePath\r\n"
      "Presetup=" + presetup + " first %HOME%\r\n"
      "Delete=*.log\r\n"
      "Setup=setup.sh --mode \"full install\"\r\n"
      "Shortcut=D,app.bin --fast,,The app,My App\r\n"
      "Shortcut=P,app.bin,Vendor,,\r\n";
  const std::string module = MakeModule(script, {FileEntry("app.bin", "new version"),
      ScriptEntry("setup.sh",
                  "for a in \"$@\"; do printf '[%s]' \"$a\"; done > setup.args\n"
                  "printf '%s|%s|%s' \"$(pwd)\" \"$sfxname\" \"$sfxcmd\" > setup.env\n")});

  const RunResult result = Run(module, {"-s"});
  ASSERT_EQ(0, result.exitCode) << result.err;

  EXPECT_EQ("app.bin\nnotes.txt\nold.log\n", ReadWholeFile(Home() + "/pre.seen"));
  EXPECT_EQ("first " + Home() + "\n", ReadWholeFile(Home() + "/pre.args"));
  EXPECT_EQ("[--mode][full install]", ReadWholeFile(dest + "/setup.args"));
  EXPECT_EQ(dest + "|" + module + "|" + module + " -s", ReadWholeFile(dest + "/setup.env"));
  EXPECT_EQ("new version", ReadWholeFile(dest + "/app.bin"));
  EXPECT_EQ("app.bin:11;notes.txt:4;setup.args:22;setup.env:" + std::to_string(ReadWholeFile(dest + "/setup.env").size()) +
                ";setup.sh:" + std::to_string(ReadWholeFile(dest + "/setup.sh").size()),
            ListTree(dest));
  const std::string desktop = ReadWholeFile(Home() + "/Desktop/My App.desktop");
  EXPECT_NE(std::string::npos, desktop.find("Exec=\"" + dest + "/app.bin\" --fast\n")) << desktop;
  EXPECT_NE(std::string::npos, desktop.find("Comment=The app\n")) << desktop;
  EXPECT_NE("<missing>", ReadWholeFile(Home() + "/.local/share/applications/Vendor/app.bin.desktop"));
  // The destination is remembered under the script's folder with its separators written as "%".
  std::string valueName = dest;
  for (char& c : valueName) {
    if (c == '/') c = '%';
  }
  EXPECT_EQ(valueName + "=" + dest + "\n", ReadWholeFile(Home() + "/.config/tabrel-sfx/paths"));
}

TEST_F(InstallScriptTest, SetupParametersFromTheCommandLineAndMissingPrograms) {
  const std::string script =
      "Path=.\\out\r\n"
      "Presetup=absent.sh\r\n"
      "Setup=setup.sh /s\r\n"
      "Setup=no-such-program --x\r\n";
  const std::string module = MakeModule(script, {ScriptEntry("setup.sh", "echo \"$*\" >> setup.args\n")});
  const RunResult result = Run(module, {"-s", "-sp--quiet --all"});
  // An absent Presetup is skipped without a word; a Setup that cannot be found is a failed program.
  EXPECT_EQ(4, result.exitCode) << result.err;
  EXPECT_EQ("--quiet --all\n", ReadWholeFile(folder / "work/out/setup.args"));
  EXPECT_NE(std::string::npos, result.err.find("The Setup program \"no-such-program\" failed with exit code 127"))
      << result.err;
  EXPECT_EQ(std::string::npos, result.err.find("absent.sh")) << result.err;
}

TEST_F(InstallScriptTest, TempModeFolderIsUsedAndRemoved) {
  const std::string script =
      "TempMode\r\n"
      "Silent=1\r\n"
      "Setup=setup.sh\r\n";
  // In TempMode the Setup is waited for: it sees the whole folder, which is gone once the run ends.
  const std::string module = MakeModule(script, {FileEntry("payload.txt", "p"),
      ScriptEntry("setup.sh", "pwd > \"$HOME/setup.pwd\"; ls > \"$HOME/setup.seen\"; sleep 1\n")});
  const RunResult result = Run(module, {});
  EXPECT_EQ(0, result.exitCode) << result.err;
  EXPECT_TRUE(IsTempModeFolder(ReadWholeFile(Home() + "/setup.pwd"))) << ReadWholeFile(Home() + "/setup.pwd");
  EXPECT_EQ("payload.txt\nsetup.sh\n", ReadWholeFile(Home() + "/setup.seen"));
  EXPECT_EQ("", ListTree(folder / "tmp"));
}

TEST_F(InstallScriptTest, TempModeFolderIsRemovedAfterAFailedRun) {
  PackEntry damaged = FileEntry("broken.txt", "data");
  damaged.crcGiven = true;
  damaged.dataCrc = 1;
  // A folder from an earlier run is left alone: this run makes its own.
  std::filesystem::create_directories(folder / "tmp/QuzSFX0");
  const std::string module = MakeModule("TempMode\r\nSetup=setup.sh\r\n",
                                        {FileEntry("good.txt", "g"), damaged,
                                         ScriptEntry("setup.sh", "touch \"$HOME/setup.ran\"\n")});
  const RunResult result = Run(module, {"-s"});
  EXPECT_EQ(3, result.exitCode) << result.err;
  EXPECT_EQ("QuzSFX0/", ListTree(folder / "tmp"));
  // A run with errors runs no Setup.
  EXPECT_EQ("<missing>", ReadWholeFile(Home() + "/setup.ran"));
}

TEST_F(InstallScriptTest, TempModeQuestionDeclinedWithoutATerminal) {
  const std::string module = MakeModule("TempMode=Install now?,Setup\r\nSilent=1\r\n", {FileEntry("a.txt", "a")});
  const RunResult result = Run(module, {});
  EXPECT_EQ(255, result.exitCode) << result.err;
  EXPECT_EQ("", ListTree(folder / "tmp"));
  EXPECT_EQ("", ListTree(folder / "work"));
}

struct ModeCase {
  const char* label;
  std::string script;
  std::vector<std::string> arguments;
  int exitCode;
  const char* existing;  // what existing.txt holds afterwards; "" when nothing was extracted
};

TEST_F(InstallScriptTest, SilentOverwriteAndLicenseTable) {
  const std::string license = "License=Terms\r\n{\r\nYou agree.\r\n}\r\n";
  const ModeCase cases[] = {
      {"Overwrite=1 replaces", "Silent=1\r\nOverwrite=1\r\n", {}, 0, "new"},
      {"Overwrite=2 keeps", "Silent=1\r\nOverwrite=2\r\n", {}, 0, "old"},
      // The question cannot be asked: the file is kept, reported, and the run does not claim full success.
      {"Overwrite=0 without a terminal keeps", "Silent=1\r\nOverwrite=0\r\n", {}, 1, "old"},
      {"a licence without a terminal is declined", "Silent=2\r\nOverwrite=1\r\n" + license, {}, 255, ""},
      // An unattended run takes the licence only when told so; without --accept it ends before writing.
      {"-s with a licence needs --accept", "Overwrite=1\r\n" + license, {"-s"}, 2, ""},
      {"-s --accept takes the licence", "Overwrite=1\r\n" + license, {"-s", "--accept"}, 0, "new"},
      {"--accept without a terminal", "Silent=2\r\nOverwrite=1\r\n" + license, {"--accept"}, 0, "new"},
      {"Silent=1 shows no licence", "Silent=1\r\nOverwrite=1\r\n" + license, {}, 0, "new"},
      {"no silent mode and no terminal: cancelled", "Overwrite=1\r\n", {}, 255, ""},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string dest = folder / "work/dest";
    std::filesystem::remove_all(dest);
    std::filesystem::create_directories(dest);
    ASSERT_TRUE(WriteWholeFile(dest + "/existing.txt", "old"));
    const std::string module = MakeModule(c.script + "Path=.\\dest\r\n",
                                          {FileEntry("existing.txt", "new"), FileEntry("other.txt", "o")});
    const RunResult result = Run(module, c.arguments);
    EXPECT_EQ(c.exitCode, result.exitCode) << result.err;
    if (c.exitCode == 2 || c.exitCode == 255) {
      EXPECT_NE(std::string::npos, result.err.find(c.exitCode == 2 ? "give --accept" : "no terminal")) << result.err;
    }
    if (c.existing[0] == 0) {
      EXPECT_EQ("existing.txt:3", ListTree(dest));
      EXPECT_EQ("old", ReadWholeFile(dest + "/existing.txt"));
    } else {
      EXPECT_EQ(c.existing, ReadWholeFile(dest + "/existing.txt"));
      EXPECT_EQ("o", ReadWholeFile(dest + "/other.txt"));
    }
  }
}

TEST_F(InstallScriptTest, TerminalShowsTitleTextAndLicense) {
  const std::string script =
      "Title=Demo Installer\r\n"
      "Text\r\n{\r\n<b>Welcome</b> to the &quot;demo&quot;.<br>Second line.\r\n}\r\n"
      "License=Read this\r\n{\r\nTerms   of use.\r\n}\r\n"
      "Path=.\\dest\r\n";
  const std::string module = MakeModule(script, {FileEntry("a.txt", "a")});

  RunResult result = RunOnTerminal({module}, folder / "work", {{"accept the license agreement? [y/N]: ", "n\n"}});
  EXPECT_EQ(255, result.exitCode) << result.out;
  EXPECT_NE(std::string::npos, result.out.find("== Demo Installer ==")) << result.out;
  // Entities show as their characters, as the browser shows them.
  EXPECT_NE(std::string::npos, result.out.find("Welcome to the \"demo\".\r")) << result.out;
  EXPECT_NE(std::string::npos, result.out.find("Second line.")) << result.out;
  EXPECT_NE(std::string::npos, result.out.find("== Read this ==")) << result.out;
  // A plain-text licence is shown as it is written, its spaces kept.
  EXPECT_NE(std::string::npos, result.out.find("Terms   of use.")) << result.out;
  EXPECT_EQ("", ListTree(folder / "work"));

  result = RunOnTerminal({module}, folder / "work",
                         {{"accept the license agreement? [y/N]: ", "y\n"},
                          {"Destination folder: dest\r\n", ""},
                          {"Ctrl-D to cancel: ", "\n"}});
  EXPECT_EQ(0, result.exitCode) << result.out;
  EXPECT_EQ("dest/;dest/a.txt:1", ListTree(folder / "work"));
}

// A licence taller than the terminal goes through the user's pager before the question, or is shown a page at a
// time where there is none; one that fits is shown with the question.
TEST_F(InstallScriptTest, LongLicenseIsPagedBeforeTheQuestion) {
  std::string clauses;
  for (int i = 1; i <= 60; ++i) clauses += "Clause " + std::to_string(i) + ".\r\n";
  const std::string longLicense = "License=Read this\r\n{\r\n" + clauses + "}\r\nPath=.\\dest\r\n";
  const std::string shortLicense = "License=Read this\r\n{\r\nClause 1.\r\n}\r\nPath=.\\dest\r\n";
  // A page is the terminal less the --More-- line; the first holds the licence's title too.
  const auto pageEnd = [](int clause) { return "Clause " + std::to_string(clause) + ".\r\n--More--"; };
  const int firstPage = kTerminalRows - 2;
  const int secondPage = firstPage + kTerminalRows - 1;
  const TerminalStep accept = {"accept the license agreement? [y/N]: ", "y\n"};
  const TerminalStep decline = {"accept the license agreement? [y/N]: ", "n\n"};
  const TerminalStep install = {"Ctrl-D to cancel: ", "\n"};
  const std::string emptyPath = folder / "no-programs";
  std::filesystem::create_directories(emptyPath);
  struct Case {
    const char* label;
    const std::string& script;
    const char* pager;      // null: PAGER unset
    bool withoutPrograms;   // PATH holds no pager either
    std::vector<TerminalStep> steps;
    int exitCode;
    std::vector<std::string> shown;     // on the terminal
    std::vector<std::string> notShown;  // not on the terminal
    std::string paged;                  // what the pager got ("<missing>": it did not run)
  };
  std::string pagedText = "== Read this ==\n";
  for (int i = 1; i <= 60; ++i) pagedText += "Clause " + std::to_string(i) + ".\n";
  const Case cases[] = {
      {"$PAGER gets the whole licence", longLicense, "cat > \"$HOME/paged.txt\"", false, {accept, install}, 0,
       {}, {"Clause 1."}, pagedText},
      {"no pager: Enter shows the next page, the last one comes with the question", longLicense, nullptr, true,
       {{pageEnd(firstPage), "\n"}, {pageEnd(secondPage), "\n"}, accept, install}, 0,
       {"== Read this ==", "Clause 60.\r\n\r\nDo you accept"}, {}, "<missing>"},
      {"a $PAGER the shell cannot find: a page at a time, q skips to the question", longLicense,
       "no-such-pager-anywhere", false, {{pageEnd(firstPage), "q\n"}, decline}, 255, {"Clause 1."},
       {"Clause 60."}, "<missing>"},
      {"a $PAGER that fails shows nothing: a page at a time", longLicense, "exit 1", false,
       {{pageEnd(firstPage), "q\n"}, decline}, 255, {"Clause 1."}, {"Clause 60."}, "<missing>"},
      {"Ctrl-C at a page cancels", longLicense, nullptr, true, {{pageEnd(firstPage), "\x03"}}, 255,
       {"Cancelled"}, {"accept the license"}, "<missing>"},
      {"a licence that fits is shown with the question", shortLicense, "cat > \"$HOME/paged.txt\"", false,
       {accept, install}, 0, {"Clause 1.\r\n\r\nDo you accept"}, {"--More--"}, "<missing>"},
  };
  const std::string path = getenv("PATH") != nullptr ? getenv("PATH") : "/usr/bin:/bin";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(folder / "work");
    std::filesystem::create_directories(folder / "work");
    std::filesystem::remove(Home() + "/paged.txt");
    const std::string module = MakeModule(c.script, {FileEntry("a.txt", "a")});
    if (c.pager != nullptr) {
      setenv("PAGER", c.pager, 1);
    } else {
      unsetenv("PAGER");
    }
    setenv("PATH", c.withoutPrograms ? emptyPath.c_str() : path.c_str(), 1);
    const RunResult result = RunOnTerminal({module}, folder / "work", c.steps);
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(c.exitCode, result.exitCode) << result.out;
    EXPECT_EQ(std::string::npos, result.out.find("<timeout")) << result.out;
    for (const std::string& text : c.shown) EXPECT_NE(std::string::npos, result.out.find(text)) << text;
    for (const std::string& text : c.notShown) EXPECT_EQ(std::string::npos, result.out.find(text)) << text;
    EXPECT_EQ(c.paged, ReadWholeFile(Home() + "/paged.txt"));
    EXPECT_EQ(c.exitCode == 0 ? "dest/;dest/a.txt:1" : "", ListTree(folder / "work"));
  }
}

TEST_F(InstallScriptTest, TerminalTempModeQuestionAndLockedDestination) {
  const std::string module =
      MakeModule("TempMode=Install the demo?\\nIt is removed afterwards.@Demo\r\nSilent=0\r\nSetup=show.sh\r\n",
                 {ScriptEntry("show.sh", "pwd > \"$HOME/pwd\"\n")});
  RunResult result = RunOnTerminal({module}, folder / "work",
                                   {{"Install the demo?\r\nIt is removed afterwards. [y/N]: ", "y\n"},
                                    {"Press Enter to extract, or press Ctrl-D to cancel: ", "elsewhere\n"}});
  EXPECT_EQ(0, result.exitCode) << result.out;
  EXPECT_TRUE(IsTempModeFolder(ReadWholeFile(Home() + "/pwd"))) << ReadWholeFile(Home() + "/pwd");
  EXPECT_EQ("", ListTree(folder / "tmp"));

  result = RunOnTerminal({module}, folder / "work", {{"[y/N]: ", "n\n"}});
  EXPECT_EQ(255, result.exitCode) << result.out;
  EXPECT_EQ("", ListTree(folder / "tmp"));
}

TEST_F(InstallScriptTest, RememberedDestinationIsOfferedNextTime) {
  const std::string module = MakeModule("Path=App\r\nSavePath\r\n", {FileEntry("a.txt", "a")});
  const std::string chosen = folder / "chosen";
  RunResult result = RunOnTerminal({module}, folder / "work",
                                   {{"Destination folder: " + Opt("App"), ""}, {"Ctrl-D to cancel: ", chosen + "\n"}});
  EXPECT_EQ(0, result.exitCode) << result.out;
  EXPECT_EQ("a.txt:1", ListTree(chosen));
  // The next run of any archive with the same Path and SavePath goes there.
  std::filesystem::remove_all(chosen);
  result = Run(module, {"-s"});
  EXPECT_EQ(0, result.exitCode) << result.err;
  EXPECT_EQ("a.txt:1", ListTree(chosen));
  EXPECT_EQ("<missing>", ReadWholeFile(Opt("App") + "/a.txt"));

  // A relative folder is the one below where the installer was started, also for a next run started elsewhere.
  std::filesystem::create_directories(folder / "elsewhere");
  for (const std::string& typed : {std::string("typed"), std::string("./typed")}) {
    SCOPED_TRACE(typed);
    std::filesystem::remove_all(folder / "work/typed");
    result = RunOnTerminal({module}, folder / "work", {{"Ctrl-D to cancel: ", typed + "\n"}});
    EXPECT_EQ(0, result.exitCode) << result.out;
    EXPECT_EQ("a.txt:1", ListTree(folder / "work/typed"));
    std::filesystem::remove_all(folder / "work/typed");
    result = RunOnTerminal({module, "-s"}, folder / "elsewhere", {});
    EXPECT_EQ(0, result.exitCode) << result.out;
    EXPECT_EQ("a.txt:1", ListTree(folder / "work/typed"));
    EXPECT_EQ("", ListTree(folder / "elsewhere"));
  }
}

// A UTF-8 script from an editor that writes the byte-order mark: the mark is no part of the first line, and the
// text shows as it is.
TEST_F(InstallScriptTest, ByteOrderMarkIsSkipped) {
  const std::string module = MakeModule("\xEF\xBB\xBFTitle=Gr\xC3\xB6\xC3\x9F" "e \xE2\x9C\x93\r\nPath=.\\dest\r\n",
                                        {FileEntry("a.txt", "a")});
  const RunResult result = RunOnTerminal({module}, folder / "work", {{"Destination folder: dest\r\n", ""}});
  EXPECT_NE(std::string::npos, result.out.find("== Gr\xC3\xB6\xC3\x9F" "e \xE2\x9C\x93 ==")) << result.out;
}

}  // namespace
