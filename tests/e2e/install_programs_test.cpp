// The POSIX module's Setup and Presetup programs and TempMode folders: programs run in the foreground and are
// waited for, their failures end the run with code 4, arguments after "--" reach Setup, values expanded into a
// command line stay data whatever they hold, signals meanwhile cancel at once, and a TempMode run only ever
// removes the folder it made itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "install_fixture.h"
#include "pack/archive_writer.h"
#include "process.h"
#include "temp_folder.h"

namespace {

// Waits up to 20 s for a file to exist.
bool AwaitFile(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (access(path.c_str(), F_OK) == 0) return true;
    usleep(20000);
  }
  return false;
}

using InstallProgramsTest = InstallScriptTest;

struct ProgramCase {
  const char* label;
  std::string script;
  std::vector<std::string> arguments;
  int exitCode;
  const char* message;  // a text stderr must hold ("" for none)
  const char* markers;  // the files the programs left in out/, of "flag" and "ok.ran"
};

// Which of the files the programs make are in the folder.
std::string MarkersIn(const std::string& folder) {
  std::string found;
  for (const char* name : {"flag", "ok.ran"}) {
    if (access((folder + "/" + name).c_str(), F_OK) != 0) continue;
    if (!found.empty()) found += ";";
    found += name;
  }
  return found;
}

TEST_F(InstallProgramsTest, ProgramsAreWaitedForAndTheirFailuresEndTheRun) {
  const std::vector<PackEntry> entries = {
      FileEntry("a.txt", "a"),
      ScriptEntry("post.sh", "sleep 1; touch flag; exit 4\n"),
      ScriptEntry("ok.sh", "touch ok.ran\n"),
      // The whole process group, the shell that started the program included.
      ScriptEntry("killed.sh", "kill -9 0\n"),
  };
  const ProgramCase cases[] = {
      {"a Setup that succeeds", "Setup=ok.sh\r\n", {}, 0, "", "ok.ran"},
      // The installer returns only after the program: its file is there, and its code is reported.
      {"a Setup that fails after a while", "Setup=post.sh\r\n", {}, 4,
       "The Setup program \"post.sh\" failed with exit code 4", "flag"},
      {"a Setup killed by a signal", "Setup=killed.sh\r\n", {}, 4,
       "The Setup program \"killed.sh\" was ended by signal 9", ""},
      // The shell's own "not found" comes before the installer has returned.
      {"a Setup that cannot be found", "Setup=missing.sh\r\n", {}, 4,
       "The Setup program \"missing.sh\" failed with exit code 127", ""},
      // A failed Presetup is reported; the files still come, but no Setup runs after an error.
      {"a Presetup that fails", "Presetup=failing-pre.sh\r\nSetup=ok.sh\r\n", {}, 4,
       "The Presetup program \"failing-pre.sh\" failed with exit code 3", ""},
      // The code of a failed program is not hidden by a later one that succeeds.
      {"a failure before a success", "Setup=post.sh\r\nSetup=ok.sh\r\n", {}, 4, "failed with exit code 4",
       "flag;ok.ran"},
      {"--noexec runs nothing", "Setup=post.sh\r\n", {"--noexec"}, 0, "", ""},
  };
  for (const ProgramCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string out = folder / "work/out";
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    // The Presetup runs before the extraction: it is in the destination from the start.
    ASSERT_TRUE(WriteWholeFile(out + "/failing-pre.sh", "#!/bin/sh\nexit 3\n"));
    chmod((out + "/failing-pre.sh").c_str(), 0755);
    const std::string module = MakeModule("Silent=1\r\nOverwrite=1\r\nPath=.\\out\r\n" + c.script, entries);
    const RunResult result = Run(module, c.arguments);
    EXPECT_EQ(c.exitCode, result.exitCode) << result.err;
    if (c.message[0] != 0) {
      EXPECT_NE(std::string::npos, result.err.find(c.message)) << result.err;
    }
    EXPECT_EQ(c.markers, MarkersIn(out));
    EXPECT_EQ("a", ReadWholeFile(out + "/a.txt"));
  }
}

TEST_F(InstallProgramsTest, TempModeSetupCodeIsKept) {
  const std::string module = MakeModule("TempMode\r\nSilent=1\r\nSetup=seven.sh\r\n",
                                        {ScriptEntry("seven.sh", "pwd > \"$HOME/seven.pwd\"; exit 7\n")});
  const RunResult result = Run(module, {});
  EXPECT_EQ(4, result.exitCode) << result.err;
  EXPECT_NE(std::string::npos, result.err.find("The Setup program \"seven.sh\" failed with exit code 7"))
      << result.err;
  EXPECT_TRUE(IsTempModeFolder(ReadWholeFile(Home() + "/seven.pwd")));
  EXPECT_EQ("", ListTree(folder / "tmp"));
}

TEST_F(InstallProgramsTest, SetupReadsTheInstallersTerminal) {
  const std::string module =
      MakeModule("Silent=1\r\nPath=.\\out\r\nSetup=ask.sh\r\n",
                 {ScriptEntry("ask.sh", "printf 'Your name? '; read name; echo \"$name\" > name.txt\n")});
  const RunResult result = RunOnTerminal({module}, folder / "work", {{"Your name? ", "Ada\n"}});
  EXPECT_EQ(0, result.exitCode) << result.out;
  EXPECT_EQ("Ada\n", ReadWholeFile(folder / "work/out/name.txt"));
}

// --noexec extracts and does nothing else the script says: no program, no Delete, no shortcut (an autostart
// entry would run a program at the next login).
TEST_F(InstallProgramsTest, NoexecOnlyExtracts) {
  const std::string out = folder / "work/out";
  std::filesystem::create_directories(out);
  ASSERT_TRUE(WriteWholeFile(out + "/old.log", "mine"));
  ASSERT_TRUE(WriteWholeFile(out + "/pre.sh", "#!/bin/sh\ntouch \"$HOME/pre.ran\"\n"));
  chmod((out + "/pre.sh").c_str(), 0755);
  const std::string module = MakeModule(
      "Silent=1\r\nPath=.\\out\r\nPresetup=pre.sh\r\nDelete=*.log\r\nSetup=setup.sh\r\n"
      "Shortcut=D,app.sh,,,App\r\nShortcut=T,app.sh,,,App\r\nShortcut=P,app.sh,Vendor,,App\r\n",
      {ScriptEntry("app.sh", "true\n"), ScriptEntry("setup.sh", "touch \"$HOME/setup.ran\"\n")});
  const RunResult result = Run(module, {"--noexec"});
  EXPECT_EQ(0, result.exitCode) << result.err;
  EXPECT_EQ("mine", ReadWholeFile(out + "/old.log"));
  EXPECT_EQ("true\n", ReadWholeFile(out + "/app.sh").substr(10));
  // Nothing was written in the home folder: no marker of a program, no desktop, menu or autostart entry.
  EXPECT_EQ("", ListTree(Home()));
}

struct ArgumentCase {
  const char* label;
  std::string script;
  std::vector<std::string> arguments;
  const char* seen;  // what the Setup program received, each argument in brackets
};

TEST_F(InstallProgramsTest, ArgumentsAfterDoubleDashReachSetup) {
  const ArgumentCase cases[] = {
      {"appended to the script's parameters", "Setup=args.sh --mode \"full install\"\r\n",
       {"--", "a b", "it's", "$(touch PWN)", "`touch PWN`", ""}, "[--mode][full install][a b][it's][$(touch PWN)]"
       "[`touch PWN`][]"},
      {"-sp replaces the script's parameters, the rest is appended", "Setup=args.sh --mode\r\n",
       {"-sp", "--quiet", "--", "x"}, "[--quiet][x]"},
      {"a switch after -- is an argument", "Setup=args.sh\r\n", {"--", "-d", "elsewhere"}, "[-d][elsewhere]"},
      {"nothing after --", "Setup=args.sh one\r\n", {"--"}, "[one]"},
  };
  for (const ArgumentCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string out = folder / "work/out";
    std::filesystem::remove_all(out);
    const std::string module =
        MakeModule("Silent=1\r\nPath=.\\out\r\n" + c.script,
                   {ScriptEntry("args.sh", "for a in \"$@\"; do printf '[%s]' \"$a\"; done > seen\n")});
    const RunResult result = Run(module, c.arguments);
    EXPECT_EQ(0, result.exitCode) << result.err;
    EXPECT_EQ(c.seen, ReadWholeFile(out + "/seen"));
    EXPECT_EQ("<missing>", ReadWholeFile(out + "/PWN"));
    EXPECT_EQ("<missing>", ReadWholeFile(folder / "work/PWN"));
  }
}

struct ExpansionCase {
  const char* label;
  const char* parameters;  // after "Setup=args.sh "
  std::string seen;
};

// Values expanded into a command line are data: an installer name, a destination and a variable holding shell
// code reach the program as they are, in every place the script may put them, and run nothing.
TEST_F(InstallProgramsTest, ExpandedValuesNeverRunAsCode) {
  const std::string hostile = "a'b\"c $(touch INJ) `touch INJ` \\ $HOME";
  setenv("QUZ_TEST_HOSTILE", hostile.c_str(), 1);
  const std::string module = folder / "x$(touch P2).run";
  const std::string destination = folder / "work/d3 $(touch PWN)";
  const ExpansionCase cases[] = {
      {"a name outside quotes", "%sfxname%", "[" + module + "]"},
      {"a name in double quotes", "\"%sfxname%\"", "[" + module + "]"},
      {"a name in single quotes", "'%sfxname%'", "[" + module + "]"},
      {"a name inside a word", "pre%sfxname%post", "[pre" + module + "post]"},
      // The command line quotes the words that hold a space.
      {"the command line", "%sfxcmd%", "[\"" + module + "\" -s -d \"" + destination + "\"]"},
      {"a hostile value outside quotes", "%QUZ_TEST_HOSTILE%", "[" + hostile + "]"},
      {"a hostile value in double quotes", "\"<%QUZ_TEST_HOSTILE%>\"", "[<" + hostile + ">]"},
      {"a hostile value in single quotes", "'<%QUZ_TEST_HOSTILE%>'", "[<" + hostile + ">]"},
      {"two values and the script's own quoting", "\"%HOME%\" '%HOME%' %QUZ_TEST_HOSTILE%",
       "[" + Home() + "][" + Home() + "][" + hostile + "]"},
  };
  for (const ExpansionCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(destination);
    ArchiveWriter writer;
    writer.Begin();
    writer.AddComment(std::string("Silent=1\r\nSetup=args.sh ") + c.parameters + "\r\n");
    writer.Add(ScriptEntry("args.sh", "for a in \"$@\"; do printf '[%s]' \"$a\"; done > seen\n"));
    writer.End();
    ASSERT_TRUE(MakeSelfExtractor(module, writer.bytes));
    const RunResult result = RunProgram({module, "-s", "-d", destination}, folder / "work");
    EXPECT_EQ(0, result.exitCode) << result.err;
    EXPECT_EQ(c.seen, ReadWholeFile(destination + "/seen"));
    for (const char* planted : {"P2", "PWN", "INJ"}) {
      EXPECT_EQ("<missing>", ReadWholeFile(destination + "/" + planted)) << planted;
      EXPECT_EQ("<missing>", ReadWholeFile(folder / ("work/" + std::string(planted)))) << planted;
    }
  }
  unsetenv("QUZ_TEST_HOSTILE");
}

struct TempFolderCase {
  const char* label;
  const char* tmpdir;   // relative to the test's folder, or absolute
  const char* workName; // the current folder, inside the test's folder
  int exitCode;
  const char* message;
};

// A TempMode run removes only the folder it made; when it cannot make one it ends before extracting, whatever
// the current folder is called.
TEST_F(InstallProgramsTest, TempModeRemovesOnlyTheFolderItMade) {
  const std::string module = MakeModule("TempMode\r\nSilent=1\r\nSetup=show.sh\r\n",
                                        {FileEntry("payload.txt", "p"),
                                         ScriptEntry("show.sh", "pwd > \"$HOME/show.pwd\"\n")});
  const TempFolderCase cases[] = {
      {"no temporary folder, in a folder named like one", "/nonexistent", "QuzSFX_work", 9,
       "Cannot create a temporary folder in \"/nonexistent/\""},
      {"no temporary folder, the name in other letters", "/nonexistent", "quzsfx-notes", 9,
       "Cannot create a temporary folder"},
      {"a temporary folder that is a file", "tmpfile", "QuzSFX_work", 9, "Cannot create a temporary folder"},
      {"a working run leaves the current folder alone", "tmp", "QuzSFX_work", 0, ""},
  };
  ASSERT_TRUE(WriteWholeFile(folder / "tmpfile", "not a folder"));
  for (const TempFolderCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string work = folder / c.workName;
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    ASSERT_TRUE(WriteWholeFile(work + "/notes.txt", "mine"));
    std::filesystem::remove(Home() + "/show.pwd");
    const std::string tmpdir = c.tmpdir[0] == '/' ? std::string(c.tmpdir) : folder / c.tmpdir;
    setenv("TMPDIR", tmpdir.c_str(), 1);
    const RunResult result = RunProgram({module}, work);
    EXPECT_EQ(c.exitCode, result.exitCode) << result.err;
    if (c.message[0] != 0) {
      EXPECT_NE(std::string::npos, result.err.find(c.message)) << result.err;
    }
    EXPECT_EQ("notes.txt:4", ListTree(work));
    if (c.exitCode == 0) {
      EXPECT_TRUE(IsTempModeFolder(ReadWholeFile(Home() + "/show.pwd")));
    } else {
      EXPECT_EQ("<missing>", ReadWholeFile(Home() + "/show.pwd"));
    }
  }
  setenv("TMPDIR", (folder / "tmp").c_str(), 1);
  EXPECT_EQ("", ListTree(folder / "tmp"));
}

TEST_F(InstallProgramsTest, TempModeIgnoresFoldersMadeBeforehand) {
  // Another user filled the temporary folder with every name an older run would have taken.
  for (int n = 0; n < 300; ++n) std::filesystem::create_directories(folder / ("tmp/QuzSFX" + std::to_string(n)));
  ASSERT_TRUE(WriteWholeFile(folder / "tmp/QuzSFX0/planted.txt", "x"));
  const std::string module = MakeModule("TempMode\r\nSilent=1\r\nSetup=show.sh\r\n",
                                        {ScriptEntry("show.sh", "pwd > \"$HOME/show.pwd\"\n")});
  const RunResult result = Run(module, {"-d", folder / "work/ignored"});
  EXPECT_EQ(0, result.exitCode) << result.err;
  EXPECT_TRUE(IsTempModeFolder(ReadWholeFile(Home() + "/show.pwd"))) << ReadWholeFile(Home() + "/show.pwd");
  // -d cannot apply to a TempMode run, and the run says so.
  EXPECT_NE(std::string::npos, result.err.find("-d is ignored")) << result.err;
  EXPECT_EQ("", ListTree(folder / "work"));
  EXPECT_EQ(301u, static_cast<size_t>(std::distance(std::filesystem::recursive_directory_iterator(folder / "tmp"),
                                                    std::filesystem::recursive_directory_iterator())));
}

struct SignalCase {
  const char* label;
  std::string script;
  int signalNumber;
};

// A signal while a program runs reaches the program too, and the run ends at once: 255, "Cancelled", nothing
// extracted after a Presetup, and a TempMode folder removed.
TEST_F(InstallProgramsTest, SignalsDuringAProgramCancelAtOnce) {
  const std::string presetup = folder / "pre.sh";
  const std::string waiter =
      "#!/bin/sh\ntrap 'echo got > \"$HOME/signalled\"; exit 1' TERM HUP INT\n"
      "touch \"$HOME/started\"\nwhile :; do sleep 0.05; done\n";
  ASSERT_TRUE(WriteWholeFile(presetup, waiter));
  chmod(presetup.c_str(), 0755);
  const SignalCase cases[] = {
      {"SIGTERM during a Presetup", "Presetup=" + presetup + "\r\nPath=.\\out\r\n", SIGTERM},
      {"SIGHUP during a Presetup", "Presetup=" + presetup + "\r\nPath=.\\out\r\n", SIGHUP},
      {"SIGINT during a Presetup", "Presetup=" + presetup + "\r\nPath=.\\out\r\n", SIGINT},
      {"SIGTERM during a TempMode Setup", "TempMode\r\nSetup=" + presetup + "\r\n", SIGTERM},
  };
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(folder / "work/out");
    std::filesystem::remove(Home() + "/started");
    std::filesystem::remove(Home() + "/signalled");
    const std::string module = MakeModule("Silent=1\r\n" + c.script, {FileEntry("a.txt", "a")});
    StartedProgram program = StartProgram({module}, folder / "work");
    ASSERT_TRUE(AwaitFile(Home() + "/started"));
    const auto sent = std::chrono::steady_clock::now();
    kill(program.pid, c.signalNumber);
    const RunResult result = FinishProgram(program);
    const auto took = std::chrono::steady_clock::now() - sent;
    EXPECT_EQ(255, result.exitCode) << result.err;
    EXPECT_NE(std::string::npos, result.err.find("Cancelled")) << result.err;
    EXPECT_TRUE(AwaitFile(Home() + "/signalled"));
    // The program ends within the grace the installer gives it; nothing waits for a program that goes on.
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_EQ("<missing>", ReadWholeFile(folder / "work/out/a.txt"));
    EXPECT_EQ("", ListTree(folder / "tmp"));
  }
}

TEST_F(InstallProgramsTest, CtrlCDuringAPresetupOnTheTerminalCancels) {
  const std::string presetup = folder / "pre.sh";
  ASSERT_TRUE(WriteWholeFile(presetup, "#!/bin/sh\necho pre-ready\nwhile :; do sleep 0.05; done\n"));
  chmod(presetup.c_str(), 0755);
  const std::string module =
      MakeModule("Silent=1\r\nPath=.\\out\r\nPresetup=" + presetup + "\r\n", {FileEntry("a.txt", "a")});
  const RunResult result = RunOnTerminal({module}, folder / "work", {{"pre-ready", "\x03"}});
  EXPECT_EQ(255, result.exitCode) << result.out;
  EXPECT_NE(std::string::npos, result.out.find("Cancelled")) << result.out;
  EXPECT_EQ("<missing>", ReadWholeFile(folder / "work/out/a.txt"));
}

}  // namespace

namespace {

// The lines of a desktop entry that are not "[Desktop Entry]" or "Key=value" with a key seen once: a value that
// broke out of its line shows here.
std::string StrayLines(const std::string& entry) {
  std::string stray;
  std::vector<std::string> keys;
  size_t start = 0;
  while (start < entry.size()) {
    size_t end = entry.find('\n', start);
    if (end == std::string::npos) end = entry.size();
    const std::string line = entry.substr(start, end - start);
    start = end + 1;
    if (line == "[Desktop Entry]") continue;
    const size_t equals = line.find('=');
    const std::string key = equals == std::string::npos ? "" : line.substr(0, equals);
    const bool wellFormed = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) { return isalpha(c); });
    if (!wellFormed || std::find(keys.begin(), keys.end(), key) != keys.end()) {
      stray += line + "|";
    } else {
      keys.push_back(key);
    }
  }
  return stray;
}

// Every desktop entry below the folder, by path relative to it.
std::vector<std::string> DesktopFilesBelow(const std::string& folder) {
  std::vector<std::string> found;
  if (!std::filesystem::exists(folder)) return found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.path().extension() == ".desktop") {
      found.push_back(std::filesystem::relative(entry.path(), folder).string());
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

struct ShortcutCase {
  const char* label;
  std::string shortcuts;  // Shortcut lines of the script
  std::string destination;
  int exitCode;
  const char* message;
  std::vector<std::string> made;  // desktop entries below the test's folder
};

// Shortcuts are desktop entries that hold what the script says and nothing more: values with line breaks stay
// values, the program and the icon are full paths in the destination, a target that was not installed and a
// folder that leads out of the shortcut folders make no shortcut (with an error), and Setup runs all the same.
TEST_F(InstallProgramsTest, DesktopEntriesHoldOnlyTheirValues) {
  setenv("QUZ_TEST_LINES", "one\nExec=evil\rTwo", 1);
  const std::string plain = folder / "work/dest";
  const std::string broken = folder / "work/d\nExec=evil";
  const ShortcutCase cases[] = {
      {"a destination with a line break", "Shortcut=D,tool,,Desc,Tool,icon.png\r\n", broken, 0, "",
       {"home/Desktop/Tool.desktop"}},
      {"values with line breaks in every key", "Shortcut=D,tool,,%QUZ_TEST_LINES%,%QUZ_TEST_LINES%,%QUZ_TEST_LINES%\r\n",
       plain, 0, "", {"home/Desktop/one\nExec=evil\rTwo.desktop"}},
      {"arguments with a line break are refused", "Shortcut=D,tool %QUZ_TEST_LINES%,,,Tool\r\n", plain, 1,
       "could not be written", {}},
      {"a target that was not installed", "Shortcut=D,missing.bin,,,Missing\r\n", plain, 1,
       "The shortcut \"Missing.desktop\" is not made: its target", {}},
      {"a menu folder that leads out", "Shortcut=P,tool,../../../x,,Esc\r\n", plain, 1, "leads out of", {}},
      {"an autostart folder that leads out", "Shortcut=T,tool,..\\..\\x,,Esc\r\n", plain, 1, "leads out of", {}},
      {"a desktop folder that is absolute", "Shortcut=D,tool," + (folder / "x") + ",,Esc\r\n", plain, 1,
       "leads out of", {}},
      {"a folder inside stays allowed", "Shortcut=P,tool,Vendor/Sub,,Tool\r\n", plain, 0, "",
       {"home/.local/share/applications/Vendor/Sub/Tool.desktop"}},
  };
  for (const ShortcutCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(Home());
    std::filesystem::create_directories(Home());
    std::filesystem::remove_all(folder / "x");
    std::filesystem::remove_all(c.destination);
    const std::string module =
        MakeModule("Silent=1\r\n" + c.shortcuts + "Setup=setup.sh\r\n",
                   {ScriptEntry("tool", "true\n"), FileEntry("icon.png", "i"),
                    ScriptEntry("setup.sh", "touch \"$HOME/setup.ran\"\n")});
    const RunResult result = Run(module, {"-d", c.destination});
    EXPECT_EQ(c.exitCode, result.exitCode) << result.err;
    if (c.message[0] != 0) {
      EXPECT_NE(std::string::npos, result.err.find(c.message)) << result.err;
    }
    EXPECT_EQ("", ReadWholeFile(Home() + "/setup.ran"));
    std::vector<std::string> made = DesktopFilesBelow(folder.Path());
    made.erase(std::remove_if(made.begin(), made.end(), [](const std::string& p) { return p.rfind("work/", 0) == 0; }),
               made.end());
    EXPECT_EQ(c.made, made);
    for (const std::string& path : made) {
      const std::string entry = ReadWholeFile(folder / path);
      EXPECT_EQ("", StrayLines(entry)) << entry;
      // The program and the icon are full paths in the destination.
      if (entry.find("Exec=") != std::string::npos) {
        EXPECT_NE(std::string::npos, entry.find("Exec=\"/")) << entry;
      }
      if (c.label == std::string("a destination with a line break")) {
        EXPECT_NE(std::string::npos, entry.find("Icon=" + folder / "work/d\\nExec=evil/icon.png\n")) << entry;
      }
    }
  }
  unsetenv("QUZ_TEST_LINES");
}

}  // namespace

namespace {

struct PathCase {
  const char* label;
  std::string path;
  int exitCode;
  const char* message;
  std::string installedAt;  // where a.txt lands; "" when nothing may be installed
};

// The script's Path: a folder name too long to hold is refused before anything is written (never dropped in
// favour of the current folder), and "~/" is the home folder.
TEST_F(InstallProgramsTest, ScriptPathTable) {
  const PathCase cases[] = {
      {"a Path of 1023 bytes", std::string(1023, 'p'), 2, "The installation script is refused: its Path", ""},
      {"a Path that no longer fits below the program folder", std::string(1022, 'p'), 2,
       "makes a folder name longer than 1023 bytes", ""},
      {"~/ is the home folder", "~/Apps/Tool", 0, "", Home() + "/Apps/Tool/a.txt"},
      {"a Path that fits", "Tool", 0, "", Opt("Tool") + "/a.txt"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(Home());
    std::filesystem::create_directories(Home());
    EmptyFolder(folder / "work");
    const std::string module = MakeModule("Silent=1\r\nPath=" + c.path + "\r\n", {FileEntry("a.txt", "a")});
    const RunResult result = Run(module, {});
    EXPECT_EQ(c.exitCode, result.exitCode) << result.err;
    if (c.message[0] != 0) {
      EXPECT_NE(std::string::npos, result.err.find(c.message)) << result.err;
    }
    if (c.installedAt.empty()) {
      EXPECT_EQ("", ListTree(folder / "work"));
      EXPECT_EQ("", ListTree(Home()));
    } else {
      EXPECT_EQ("a", ReadWholeFile(c.installedAt));
    }
  }
}

// A relative archive or output path through a linked folder works as its absolute form does: the link is the
// user's own choice; only names from the archive are kept from following links.
TEST(RelativePathsThroughLinks, ExtractWorksAsWithTheAbsolutePath) {
  TempFolder folder;
  std::filesystem::create_directories(folder / "real");
  std::filesystem::create_directories(folder / "work");
  ASSERT_EQ(0, symlink("../real", (folder / "work/lnk").c_str()));
  ArchiveWriter writer;
  writer.Begin();
  writer.AddFolder("docs");
  writer.AddFile("docs\\a.txt", "a");
  writer.End();
  ASSERT_TRUE(writer.Save(folder / "real/a.quz"));
  const std::string absolute = folder / "work/lnk";
  for (const std::string& base : {std::string("lnk"), absolute}) {
    for (const std::string& archive : {base + "/a.quz", absolute + "/a.quz"}) {
      SCOPED_TRACE(base + " " + archive);
      std::filesystem::remove_all(folder / "real/out");
      const RunResult result = RunProgram({QUZ_CLI_PATH, "x", archive, "-o", base + "/out"}, folder / "work");
      EXPECT_EQ(0, result.exitCode) << result.err;
      EXPECT_EQ("docs/;docs/a.txt:1", ListTree(folder / "real/out"));
    }
  }
}

}  // namespace
