/*
 * Runs the installer's actions on real files in a sandbox and compares what they leave on disk:
 * launched programs, deletions by mask, shortcuts, remembered destinations and temporary folders.
 * Most tests are tables whose rows run in one process, so a loop clears the folders or settings
 * that an earlier row could have marked. Several actions take no folder argument and work on the
 * current directory, which makes the chdir calls part of the input. Settings such as savePath and
 * tempMode are globals that a test sets before the call.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/delete_by_mask.h"
#include "app/launch_program.h"
#include "app/saved_destination.h"
#include "app/script_path.h"
#include "app/shortcut.h"
#include "install_fixture.h"
#include "platform/temp_install_folder.h"
#include "ui/front_end_state.h"

namespace {

using InstallActionTest = InstallSandbox;

struct LaunchCase {
  const char* label;
  std::string command;
  bool presetup;
  const char* setupParameters;
  std::string recorded;  // what record.sh wrote; "<missing>" when it did not run
};

// An empty result and "<missing>" differ: a script started without arguments still creates an
// empty args file, while one that did not start creates none.
TEST_F(InstallActionTest, LaunchProgramTable) {
  const LaunchCase cases[] = {
      {"program with parameters", "record.sh one two", true, "", "[one] [two]"},
      {"quoted program with spaces keeps the text after the quote", "\"my tools/record.sh\" /s", true, "", "[/s]"},
      {"-sp replaces the parameters", "record.sh /s", true, "/q", "[/q]"},
      {"program alone", "record.sh", true, "", ""},
      {"parameters are shell text of the script", "record.sh 'a b' c", true, "", "[a b] [c]"},
      {"a Presetup that does not exist runs nothing", "absent.sh one", true, "", "<missing>"},
      // The length that stops a command on Windows is no limit of the shell.
      {"a command of 1014 characters runs", "record.sh " + std::string(1004, 'x'), true, "",
       "[" + std::string(1004, 'x') + "]"},
      {"a command of 1013 characters runs", "record.sh " + std::string(1003, 'x'), true, "",
       "[" + std::string(1003, 'x') + "]"},
      {"a Setup in TempMode is waited for", "record.sh setup", false, "", "[setup]"},
  };
  for (const LaunchCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Removes the args file of the preceding case; otherwise a program that failed to start would
    // appear to have run with the old arguments.
    EmptyFolder(Dest());
    mkdir("my tools", 0755);
    // The program records its arguments and the folder it ran in.
    const std::string body = "for a in \"$@\"; do printf '[%s] ' \"$a\"; done > \"" + Dest() + "/args\"\n";
    WriteScript("record.sh", body);
    WriteScript("my tools/record.sh", body);
    ResetSfxSettings();
    // The Setup case needs TempMode, because the launch then waits and the args file is complete
    // when it is read below.
    frontEnd.tempMode = !c.presetup;
    strcpy(sfxSettings.setupParameters, c.setupParameters);
    // The command length is passed apart from the text, here the full length, so the
    // 1014-character case is "record.sh " with its 10 characters plus 1004 times x.
    LaunchProgram(c.command.c_str(), static_cast<int>(c.command.size()), c.presetup);
    std::string recorded = ReadWholeFile(Dest() + "/args");
    // The script prints a space after each argument, so "[one] [two] " loses its last character
    // before the comparison.
    if (!recorded.empty() && recorded.back() == ' ') recorded.pop_back();
    EXPECT_EQ(c.recorded, recorded);
  }
}

// The script writes to a relative name and prints its own working directory, so finding env.out in
// the destination and reading the same folder inside it both confirm where it ran. The variables
// are set in this process and must be inherited by the child.
TEST_F(InstallActionTest, ProgramsRunInTheDestinationWithTheSfxVariables) {
  setenv("sfxname", "/the/module", 1);
  setenv("sfxcmd", "/the/module -s", 1);
  WriteScript("env.sh", "echo \"$(pwd)|$sfxname|$sfxcmd\" > env.out\n");
  LaunchProgram("env.sh", 6, true);
  EXPECT_EQ(Dest() + "|/the/module|/the/module -s\n", ReadWholeFile(Dest() + "/env.out"));
}

TEST_F(InstallActionTest, AProgramNameIsNeverShellText) {
  // A destination or program name holding shell characters is only ever a name.
  WriteScript("$(touch injected).sh", "echo ran > ran.out\n");
  // If a shell expanded this name, touch would create the file "injected" and, as touch prints
  // nothing, the program looked for would be ".sh". The test therefore checks two things: the
  // script with the literal name ran, and "injected" does not exist.
  const char command[] = "\"$(touch injected).sh\"";
  LaunchProgram(command, static_cast<int>(strlen(command)), true);
  EXPECT_EQ("ran\n", ReadWholeFile(Dest() + "/ran.out"));
  EXPECT_NE(0, access("injected", F_OK));
}

// Trees are written as entries joined by semicolons: a folder ends in a slash, and a one-byte file
// shows as name:1.
struct DeleteCase {
  const char* label;
  const char* mask;
  const char* left;  // what remains of inner/, the destination; outside/ beside it always keeps its file
};

TEST_F(InstallActionTest, DeleteByMaskTable) {
  const DeleteCase cases[] = {
      {"wildcard in the folder", "*.tmp", "keep.txt:1;sub/;sub/a.tmp:1;sub/b.log:1"},
      {"one file", "keep.txt", "a.tmp:1;b.tmp:1;sub/;sub/a.tmp:1;sub/b.log:1"},
      {"relative folder part, forward slash", "sub/*.tmp", "a.tmp:1;b.tmp:1;keep.txt:1;sub/;sub/b.log:1"},
      {"relative folder part, backslash", "sub\\*.log", "a.tmp:1;b.tmp:1;keep.txt:1;sub/;sub/a.tmp:1"},
      {"a folder goes with its contents", "sub", "a.tmp:1;b.tmp:1;keep.txt:1"},
      {"everything", "*", ""},
      {"nothing below the folder is searched", "*.log", "a.tmp:1;b.tmp:1;keep.txt:1;sub/;sub/a.tmp:1;sub/b.log:1"},
      {"no match", "none.*", "a.tmp:1;b.tmp:1;keep.txt:1;sub/;sub/a.tmp:1;sub/b.log:1"},
  };
  for (const DeleteCase& c : cases) {
    SCOPED_TRACE(c.label);
    EmptyFolder(Dest());
    for (const char* folder : {"inner", "inner/sub", "outside"}) mkdir((Dest() + "/" + folder).c_str(), 0755);
    for (const char* file : {"inner/a.tmp", "inner/b.tmp", "inner/keep.txt", "inner/sub/a.tmp", "inner/sub/b.log",
                             "outside/victim.tmp"}) {
      ASSERT_TRUE(WriteWholeFile(Dest() + "/" + file, "x"));
    }
    chmod((Dest() + "/inner/b.tmp").c_str(), 0444);  // read-only files go too
    // DeleteByMask resolves its mask against the current directory, so the run has to stand in
    // inner/ for outside/ to be a sibling it could wrongly reach.
    ASSERT_EQ(0, chdir((Dest() + "/inner").c_str()));
    DeleteByMask(c.mask);
    // Steps back out before the next round, whose EmptyFolder removes inner/ and would otherwise
    // delete the directory the process stands in.
    ASSERT_EQ(0, chdir(Dest().c_str()));
    EXPECT_EQ(c.left, ListTree(Dest() + "/inner"));
    EXPECT_EQ("victim.tmp:1", ListTree(Dest() + "/outside"));
  }
}

// The masks try different ways out of inner/: parent steps with either slash, an absolute path, a
// drive letter, and a path through a symbolic link. The empty mask has to delete nothing as well.
TEST_F(InstallActionTest, DeleteMasksThatReachOutsideDeleteNothing) {
  mkdir("inner", 0755);
  mkdir("outside", 0755);
  ASSERT_TRUE(WriteWholeFile(Dest() + "/outside/victim.txt", "x"));
  ASSERT_TRUE(WriteWholeFile(Dest() + "/inner/own.txt", "x"));
  // The link sits inside the destination but leads out of it, so checking the mask's text for ".."
  // alone would not stop "link/victim.txt".
  ASSERT_EQ(0, symlink((Dest() + "/outside").c_str(), (Dest() + "/inner/link").c_str()));
  ASSERT_EQ(0, chdir((Dest() + "/inner").c_str()));
  const std::string absolute = Dest() + "/outside/*";
  for (const char* mask : {"..\\outside\\*", "../outside/victim.txt", absolute.c_str(), "link\\*", "link/victim.txt",
                           "C:\\*", "sub\\..\\..\\outside\\*", ""}) {
    SCOPED_TRACE(mask);
    DeleteByMask(mask);
    EXPECT_EQ("victim.txt:1", ListTree(Dest() + "/outside"));
  }
  // A link that the mask names is removed as a link; what it points at stays.
  DeleteByMask("link");
  // own.txt is still here after the whole list of masks, so the refused ones left the destination
  // itself untouched too; only the link has gone.
  EXPECT_EQ("own.txt:1", ListTree(Dest() + "/inner"));
  EXPECT_EQ("victim.txt:1", ListTree(Dest() + "/outside"));
}

struct SplitCase {
  const char* label;
  const char* field;
  const char* target;
  const char* arguments;
};

// Without quotes, the file system decides where the target ends. For "my app -x" there is no file
// "my", but "my app" exists, so the split falls after it. With quotes, the closing quote decides
// and the space after it stays in the arguments, giving " -x" instead of "-x". If no prefix
// exists, the whole field is the target.
TEST_F(InstallActionTest, ShortcutTargetSplitTable) {
  ASSERT_TRUE(WriteWholeFile(Dest() + "/app.exe", "x"));
  ASSERT_TRUE(WriteWholeFile(Dest() + "/my app", "x"));
  const SplitCase cases[] = {
      {"existing name", "app.exe", "app.exe", ""},
      {"arguments after an existing name", "app.exe -x", "app.exe", "-x"},
      {"spaces before the arguments are skipped", "app.exe    -x -y", "app.exe", "-x -y"},
      {"the last existing prefix wins", "my app -x", "my app", "-x"},
      {"quoted program", "\"app.exe\" -x", "app.exe", " -x"},
      {"quoted without a closing quote", "\"app.exe -x", "app.exe -x", ""},
      {"nothing exists", "absent -x", "absent -x", ""},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.label);
    char target[kPathSize];
    char arguments[kPathSize];
    SplitShortcutTarget(c.field, target, arguments);
    EXPECT_STREQ(c.target, target);
    EXPECT_STREQ(c.arguments, arguments);
  }
}

// The name wins over the target; when it is empty, the last part of the target field is used, with
// its arguments still attached, as in "app.exe -x.desktop". Folder parts are dropped from either
// source, and an ending that is already .desktop in any letter case is not added again.
TEST_F(InstallActionTest, ShortcutFileNameTable) {
  const struct {
    const char* name;
    const char* target;
    const char* file;
  } cases[] = {
      {"My App", "app.exe", "My App.desktop"},
      {"", "app.exe -x", "app.exe -x.desktop"},
      {"", "bin/tool", "tool.desktop"},
      {"Ready.DESKTOP", "app.exe", "Ready.DESKTOP"},
      {"sub\\Named", "app.exe", "Named.desktop"},
  };
  for (const auto& c : cases) {
    char file[kPathSize];
    ShortcutFileName(c.name, c.target, file);
    EXPECT_STREQ(c.file, file) << c.name << "|" << c.target;
  }
}

// kind is the folder letter of the shortcut command; subfolder is created below the folder that
// letter selects.
struct ShortcutCase {
  const char* label;
  const char* kind;
  const char* subfolder;
  const char* file;  // relative to HOME
};

TEST_F(InstallActionTest, ShortcutsLandInTheXdgFolders) {
  ASSERT_TRUE(WriteWholeFile(Dest() + "/app.bin", "x"));
  const ShortcutCase cases[] = {
      {"desktop", "D", "", "Desktop/App.desktop"},
      {"any other letter is the desktop", "x", "", "Desktop/App.desktop"},
      {"programs", "P", "Vendor", ".local/share/applications/Vendor/App.desktop"},
      {"start menu, lower case", "s", "", ".local/share/applications/App.desktop"},
      {"startup", "T", "", ".config/autostart/App.desktop"},
  };
  for (const ShortcutCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Clears the entry of the preceding case. The first two cases expect the same path, so a
    // leftover file would let the second pass without writing anything.
    EmptyFolder(Home());
    CreateShortcut(c.kind, "app.bin --fast", c.subfolder, "An app", "App", "");
    const std::string text = ReadWholeFile(Home() + "/" + c.file);
    // The program becomes an absolute path in quotes, while the arguments stay outside them;
    // quoting both together would make "app.bin --fast" a single program name. An entry in the
    // wrong folder fails here too, since the text read is then "<missing>".
    EXPECT_NE(std::string::npos, text.find("Exec=\"" + Dest() + "/app.bin\" --fast\n")) << text;
    EXPECT_NE(std::string::npos, text.find("Name=App\n"));
    EXPECT_NE(std::string::npos, text.find("Comment=An app\n"));
    EXPECT_NE(std::string::npos, text.find("Path=" + Dest() + "\n"));
  }
}

// The target decides the entry type: a file with a document extension becomes a Link with a URL,
// in which the space of "read me.txt" is written as %20, and the others become an Application with
// an Exec line.
TEST_F(InstallActionTest, ShortcutEntryKindTable) {
  ASSERT_TRUE(WriteWholeFile(Dest() + "/read me.txt", "x"));
  ASSERT_TRUE(WriteWholeFile(Dest() + "/plain", "x"));
  WriteScript("tool", "true\n");
  const struct {
    const char* label;
    const char* target;
    std::string lines;  // the lines after Name=
  } cases[] = {
      {"a program runs", "tool", "Exec=\"" + Dest() + "/tool\"\n"},
      {"a program with arguments", "tool -v", "Exec=\"" + Dest() + "/tool\" -v\n"},
      {"a document opens as a link", "read me.txt", "URL=file://" + Dest() + "/read%20me.txt\n"},
      {"a file without an extension is a program", "plain", "Exec=\"" + Dest() + "/plain\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    CreateShortcut("D", c.target, "", "", "Entry", "");
    const std::string text = ReadWholeFile(Home() + "/Desktop/Entry.desktop");
    // rfind with position 0 can only match at the start, so this is a starts-with test; it derives
    // the expected Type from the expected line.
    const bool document = c.lines.rfind("URL=", 0) == 0;
    // Compares the whole file, so the order of the lines counts, and an empty description must
    // produce no Comment line. Each case overwrites the same Entry.desktop, which also shows that
    // no text of a longer earlier entry remains.
    EXPECT_EQ(std::string("[Desktop Entry]\nType=") + (document ? "Link" : "Application") + "\nName=Entry\n" + c.lines +
                  "Path=" + Dest() + "\nTerminal=false\n",
              text);
  }
}

TEST_F(InstallActionTest, ShortcutHonoursXdgVariablesAndFailsSilently) {
  ASSERT_TRUE(WriteWholeFile(Dest() + "/app.bin", "x"));
  Set("XDG_DESKTOP_DIR", root / "desk");
  // With an empty name the file is named after the target, hence app.bin.desktop below.
  CreateShortcut("D", "app.bin", "", "", "", "");
  EXPECT_NE("<missing>", ReadWholeFile(root / "desk/app.bin.desktop"));
  // A desktop folder that cannot be made: nothing is written and nothing breaks.
  ASSERT_TRUE(WriteWholeFile(root / "blocker", "x"));
  // blocker is a regular file, so no folder can be created beneath it, whatever the permissions of
  // the user running the test.
  Set("XDG_DESKTOP_DIR", root / "blocker/desk");
  CreateShortcut("D", "app.bin", "", "", "", "");
  EXPECT_EQ("x", ReadWholeFile(root / "blocker"));
}

// Colon, backslash and slash each become one percent sign, so "C:\" gives two. The strings here
// are plain data and not printf formats: "%%" means two characters.
TEST_F(InstallActionTest, RegistryValueNameTable) {
  const struct {
    const char* folder;
    const char* name;
  } cases[] = {
      {"C:\\Program Files\\App", "C%%Program Files%App"},
      {"C:\\App", "C%%App"},
      {"/home/u/.local/opt/app", "%home%u%.local%opt%app"},
      {"", ""},
  };
  for (const auto& c : cases) {
    char name[kPathSize];
    RegistryValueName(c.folder, name);
    EXPECT_STREQ(c.name, name);
  }
}

// The store is keyed by script folder, written in the percent form of RegistryValueName. Saving
// /opt/app again drops its old line and appends a new one, which is why the line of /opt/other
// comes first although it was written second.
TEST_F(InstallActionTest, DestinationIsRememberedPerScriptFolder) {
  sfxSettings.savePath = true;
  strcpy(sfxSettings.scriptPath, "/opt/app");
  SaveDestination("/chosen/one");
  strcpy(sfxSettings.scriptPath, "/opt/other");
  SaveDestination("/chosen/two");
  strcpy(sfxSettings.scriptPath, "/opt/app");
  SaveDestination("/chosen/three");
  // One line per script folder; writing a folder again replaces its line.
  EXPECT_EQ("%opt%other=/chosen/two\n%opt%app=/chosen/three\n", ReadWholeFile(Home() + "/.config/tabrel-sfx/paths"));
  // The buffer is input and output: it brings the script folder to look up and is overwritten only
  // on a match. The unknown folder below stays as it was even though scriptPath still names a
  // stored one, so the key comes from the buffer.
  char folder[kPathSize] = "/opt/app";
  LoadSavedDestination(folder);
  EXPECT_STREQ("/chosen/three", folder);
  char unknown[kPathSize] = "/opt/unknown";
  LoadSavedDestination(unknown);
  EXPECT_STREQ("/opt/unknown", unknown);
  // The entry for /opt/app is still in the store; with savePath off it is not applied.
  sfxSettings.savePath = false;
  char ignored[kPathSize] = "/opt/app";
  LoadSavedDestination(ignored);
  EXPECT_STREQ("/opt/app", ignored);
}

TEST_F(InstallActionTest, RememberingNeedsSavePathAndAWritableStore) {
  // savePath is still off after the reset, so this first save must not even create the store file.
  strcpy(sfxSettings.scriptPath, "/opt/app");
  SaveDestination("/chosen");
  EXPECT_EQ("<missing>", ReadWholeFile(Home() + "/.config/tabrel-sfx/paths"));
  sfxSettings.savePath = true;
  // The config folder is a file: nothing is stored, the run goes on.
  ASSERT_TRUE(WriteWholeFile(root / "notafolder", "x"));
  Set("XDG_CONFIG_HOME", root / "notafolder");
  SaveDestination("/chosen");
  char folder[kPathSize] = "/opt/app";
  LoadSavedDestination(folder);
  EXPECT_STREQ("/opt/app", folder);
  // A value with a line break would split the store's lines; it is not stored.
  Unset("XDG_CONFIG_HOME");
  // With the variable unset the store lies under HOME again and can be written, so its absence now
  // can only come from the line break in the value.
  SaveDestination("/chosen\nevil=1");
  EXPECT_EQ("<missing>", ReadWholeFile(Home() + "/.config/tabrel-sfx/paths"));
}

// A leading ".\" or "./" is stripped and leaves a relative folder, absolute and drive paths stay
// as they are, and a lone "~" or "~/" becomes HOME. Other values go below .local/opt unchanged:
// "..\..\escape" is not resolved, and "~user" is an ordinary name.
TEST_F(InstallActionTest, ScriptPathTable) {
  const std::string opt = Home() + "/.local/opt/";
  const struct {
    std::string value;
    std::string folder;  // "<ignored>" when the command is ignored
  } cases[] = {
      {"Tools", opt + "Tools"},
      {"My App\\bin", opt + "My App\\bin"},
      {".\\Tools", "Tools"},
      {"./Tools", "Tools"},
      {"/opt/app", "/opt/app"},
      {"\\Tools", "\\Tools"},
      {"D:\\Tools", "D:\\Tools"},
      {"\"/opt/quoted\"", "/opt/quoted"},
      {"..\\..\\escape", opt + "..\\..\\escape"},
      {"~/Tools", Home() + "/Tools"},
      {"~", Home()},
      {"~user/Tools", opt + "~user/Tools"},
      {std::string(1023, 'p'), "<ignored>"},
      // Under the program-files folder it no longer fits.
      {std::string(1022, 'p'), "<ignored>"},
      {"~/" + std::string(1020, 'p'), "<ignored>"},
  };
  for (const auto& c : cases) {
    // The marker doubles as the check for refusal: a value that is too long must leave the
    // caller's buffer untouched, neither cut short nor emptied.
    char folder[kPathSize] = "<ignored>";
    ScriptPathFolder(c.value.c_str(), folder);
    EXPECT_EQ(c.folder, folder) << c.value.substr(0, 40);
  }
}

// Whether the path is "QuzSFX" and ten letters or digits in the test's temporary folder.
bool IsTempFolderName(const std::string& path, const std::string& base) {
  const std::string prefix = base + "/QuzSFX";
  // The length is checked first, so the prefix comparison and the iterator offset below stay
  // within the string, and exactly ten characters remain to be examined.
  if (path.size() != prefix.size() + 10 || path.compare(0, prefix.size(), prefix) != 0) return false;
  // The cast is needed because isalnum is undefined for negative values, which a plain char can
  // hold.
  return std::all_of(path.begin() + static_cast<long>(prefix.size()), path.end(),
                     [](char c) { return isalnum(static_cast<unsigned char>(c)) != 0; });
}

// The order matters: the first folder is kept by a declined run and then serves as a bystander,
// which the removal of the second must leave in place.
TEST_F(InstallActionTest, TempFolderLifecycle) {
  char first[kPathSize];
  char second[kPathSize];
  ASSERT_TRUE(ChooseTempFolder(first));
  EXPECT_TRUE(IsTempFolderName(first, root / "tmp")) << first;
  struct stat info;
  ASSERT_EQ(0, stat(first, &info));
  // Only the owner may enter the folder, so other users cannot read or swap what is unpacked
  // there.
  EXPECT_EQ(0700u, info.st_mode & 0777u);

  // Declined: the folder keeps what it holds, even when the run is inside it.
  ASSERT_EQ(0, chdir(first));
  ASSERT_TRUE(WriteWholeFile(std::string(first) + "/f", "x"));
  RemoveTempFolder(true);
  EXPECT_EQ(0, access(first, F_OK));

  // A second run gets a name of its own; from inside, with files, folders and a link to a folder outside: all of
  // it goes, the outside stays, and the run ends in the temporary folder.
  ASSERT_TRUE(ChooseTempFolder(second));
  EXPECT_STRNE(first, second);
  ASSERT_EQ(0, chdir(second));
  // Mode 0500 gives the subfolder no write permission, so the removal has to cope with a read-only
  // folder.
  mkdir((std::string(second) + "/sub").c_str(), 0500);
  ASSERT_EQ(0, symlink(Dest().c_str(), (std::string(second) + "/out").c_str()));
  ASSERT_TRUE(WriteWholeFile(Dest() + "/keep", "x"));
  RemoveTempFolder(false);
  EXPECT_NE(0, access(second, F_OK));
  // The link named "out" led here; had the removal followed it, keep would be gone.
  EXPECT_EQ("keep:1", ListTree(Dest()));
  EXPECT_EQ(0, access(first, F_OK));

  // A folder the run did not make is never removed, whatever its name and wherever the run is.
  const std::string lookalike = root / "tmp/QuzSFX_work";
  mkdir(lookalike.c_str(), 0755);
  ASSERT_TRUE(WriteWholeFile(lookalike + "/mine", "x"));
  ASSERT_EQ(0, chdir(lookalike.c_str()));
  RemoveTempFolder(false);
  EXPECT_EQ("mine:1", ListTree(lookalike));
}

}  // namespace
