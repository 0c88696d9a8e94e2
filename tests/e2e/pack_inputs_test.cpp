// What `quz a` makes of the paths it is given and of what it finds below them: names stored relative as Unix
// archivers store them, -C, entries that are no files, names too long to be stored, folders it cannot read,
// folder modes and times kept, and archives that exist under their name only once they are whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "process.h"
#include "temp_folder.h"

namespace {

RunResult Quz(std::vector<std::string> arguments, const std::string& folder) {
  arguments.insert(arguments.begin(), QUZ_CLI_PATH);
  return RunProgram(arguments, folder);
}

// The entries' names as `quz l --json` gives them, sorted (folders are read in the system's order) and joined
// by ";".
std::string NamesIn(const std::string& archive, const std::string& folder) {
  const RunResult listed = Quz({"l", "--json", archive}, folder);
  std::vector<std::string> found;
  const std::string key = "\"name\":\"";
  for (size_t at = listed.out.find(key); at != std::string::npos; at = listed.out.find(key, at)) {
    at += key.size();
    found.push_back(listed.out.substr(at, listed.out.find('"', at) - at));
  }
  std::sort(found.begin(), found.end());
  std::string names;
  for (const std::string& name : found) names += (names.empty() ? "" : ";") + name;
  return names;
}

// work/in holds a.txt and sub/b.txt.
void MakeInputs(const TempFolder& folder) {
  for (const char* name : {"work", "work/in", "work/in/sub"}) mkdir((folder / name).c_str(), 0755);
  WriteWholeFile(folder / "work/in/a.txt", "a\n");
  WriteWholeFile(folder / "work/in/sub/b.txt", "bb\n");
}

TEST(PackInputNames, PathsAreStoredRelativeAsUnixArchiversStoreThem) {
  struct Case {
    const char* label;
    const char* runIn;  // below the test folder
    std::vector<std::string> arguments;  // after "quz a"; "{T}" stands for the test folder
    const char* archive;  // where the archive lands, from runIn
    const char* names;    // "{t}" stands for the test folder without its leading "/"
    bool notice;          // the one line that says names were made relative
  };
  const Case cases[] = {
      {"a folder", "work", {"x.quz", "in"}, "x.quz", "in;in/a.txt;in/sub;in/sub/b.txt", false},
      {"the current folder", "work/in", {"../x.quz", "."}, "../x.quz", "a.txt;sub;sub/b.txt", false},
      {"./ and a trailing slash", "work", {"x.quz", "./in/sub/"}, "x.quz", "in/sub;in/sub/b.txt", false},
      {"a parent path", "work/in/sub", {"x.quz", "../../in/a.txt"}, "x.quz", "in/a.txt", true},
      {"the parent folder", "work/in/sub", {"../../x.quz", ".."}, "../../x.quz", "a.txt;sub;sub/b.txt", true},
      {"\"..\" in the middle", "work", {"x.quz", "in/sub/../a.txt"}, "x.quz", "a.txt", true},
      {"an absolute path", "work", {"x.quz", "{T}/work/in/sub"}, "x.quz", "{t}/work/in/sub;{t}/work/in/sub/b.txt",
       true},
      {"-C and the folder's contents", "work", {"-C", "in", "x.quz", "."}, "x.quz", "a.txt;sub;sub/b.txt", false},
      {"-C and names", "work", {"x.quz", "-Cin", "sub", "a.txt"}, "x.quz", "a.txt;sub;sub/b.txt", false},
      {"-C for the names after it", "work", {"x.quz", "in/a.txt", "-C", "in/sub", "b.txt"}, "x.quz",
       "b.txt;in/a.txt", false},
      {"-C and an absolute path", "work", {"x.quz", "-C", "in", "{T}/work/in/a.txt"}, "x.quz", "{t}/work/in/a.txt",
       true},
      {"a self-extractor of the current folder", "work/in", {"-sfx", "../setup", "."}, "../setup",
       "a.txt;sub;sub/b.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder folder;
    MakeInputs(folder);
    std::vector<std::string> argv = {"a"};
    for (std::string argument : c.arguments) {
      if (argument.find("{T}") != std::string::npos) argument.replace(argument.find("{T}"), 3, folder.Path());
      argv.push_back(argument);
    }
    if (argv[1] == "-sfx" && !ModuleIsSmallEnough()) continue;
    const RunResult packed = Quz(argv, folder / c.runIn);
    EXPECT_EQ(0, packed.exitCode) << packed.err;
    EXPECT_EQ(c.notice, packed.err.find("names are stored relative") != std::string::npos) << packed.err;
    std::string names = c.names;
    if (names.find("{t}") != std::string::npos) {
      const std::string relative = folder.Path().substr(1);
      for (size_t at; (at = names.find("{t}")) != std::string::npos;) names.replace(at, 3, relative);
    }
    EXPECT_EQ(names, NamesIn(c.archive, folder / c.runIn));
    const RunResult tested = Quz({"t", c.archive}, folder / c.runIn);
    EXPECT_EQ(0, tested.exitCode) << tested.err;
  }
}

TEST(PackInputNames, TheArchiveBeingWrittenIsNeverPackedIntoItself) {
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    const char* archive;
  };
  const Case cases[] = {
      {"archive", {"x.quz", "."}, "x.quz"},
      {"volumes", {"-m0", "-v", "2k", "x.quz", "."}, "x.part1.quz"},
      {"self-extractor", {"-sfx", "setup", "."}, "setup"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.arguments[0] == "-sfx" && !ModuleIsSmallEnough()) continue;
    TempFolder folder;
    std::mt19937 random(7);
    std::string noise(6000, 0);
    for (char& byte : noise) byte = static_cast<char>(random());
    WriteWholeFile(folder / "data.bin", noise);
    // What an earlier killed run left: written over, never packed.
    WriteWholeFile(folder / (std::string(c.archive) + ".quz-part"), "stale");
    std::vector<std::string> argv = {"a"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const RunResult packed = Quz(argv, folder.Path());
    EXPECT_EQ(0, packed.exitCode) << packed.err;
    EXPECT_EQ("data.bin", NamesIn(c.archive, folder.Path()));
    EXPECT_EQ(std::string::npos, ListTree(folder.Path()).find(".quz-part")) << ListTree(folder.Path());
  }
}

// Entries that cannot be stored are named with the reason, the rest is packed, and the run ends with 1.
TEST(PackInputProblems, WhatCannotBeStoredIsReportedAndTheRestPacked) {
  struct Case {
    const char* label;
    const char* made;  // what is put into in/ besides good.txt
    std::vector<std::string> inputs;
    const char* message;
  };
  const Case cases[] = {
      {"a FIFO in a folder", "fifo", {"in"}, "quz: in/fifo: is a FIFO (named pipe)"},
      {"a FIFO named", "fifo", {"in/good.txt", "in/fifo"}, "quz: in/fifo: is a FIFO (named pipe)"},
      {"a device named", "", {"in", "/dev/null"}, "quz: /dev/null: is a character device"},
      {"a missing name", "", {"in", "in/nothing"}, "quz: in/nothing: not found"},
      {"a backslash in a name", "back\\slash", {"in"}, "quz: in/back\\slash: the name holds a backslash"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder folder;
    mkdir((folder / "in").c_str(), 0755);
    WriteWholeFile(folder / "in/good.txt", "good\n");
    const std::string made = c.made;
    if (made == "fifo") {
      ASSERT_EQ(0, mkfifo((folder / "in/fifo").c_str(), 0644));
    } else if (!made.empty()) {
      WriteWholeFile(folder / "in/" + made, "its own name\n");
    }
    std::vector<std::string> argv = {"a", "set.quz"};
    argv.insert(argv.end(), c.inputs.begin(), c.inputs.end());
    const RunResult packed = Quz(argv, folder.Path());
    EXPECT_EQ(1, packed.exitCode) << packed.err;
    EXPECT_NE(std::string::npos, packed.err.find(c.message)) << packed.err;
    // Paths are shown with "/" between folders.
    if (made.find('\\') == std::string::npos) {
      EXPECT_EQ(std::string::npos, packed.err.find('\\')) << packed.err;
    }
    EXPECT_NE(std::string::npos, NamesIn("set.quz", folder.Path()).find("in/good.txt"));
    EXPECT_EQ(0, Quz({"t", "set.quz"}, folder.Path()).exitCode);
  }
}

// 40 folders of 120 characters, one inside the other, with a file at the top and one at the bottom: every name
// stored is whole, every entry left out is reported, and the run ends with 1.
TEST(PackInputProblems, NamesTooLongAreReportedNeverCut) {
  TempFolder folder;
  ASSERT_EQ(0, mkdir((folder / "in").c_str(), 0755));
  WriteWholeFile(folder / "in/top.txt", "top\n");
  int parent = open((folder / "in").c_str(), O_RDONLY | O_DIRECTORY);
  std::vector<std::string> parts;
  for (int level = 0; level < 40; level++) {
    std::string part = "level" + std::to_string(level) + "_";
    part.resize(120, 'n');
    parts.push_back(part);
    ASSERT_EQ(0, mkdirat(parent, part.c_str(), 0755));
    const int child = openat(parent, part.c_str(), O_RDONLY | O_DIRECTORY);
    close(parent);
    parent = child;
  }
  const int bottom = openat(parent, "bottom.txt", O_WRONLY | O_CREAT, 0644);
  ASSERT_EQ(7, write(bottom, "bottom\n", 7));
  close(bottom);
  close(parent);

  const RunResult packed = Quz({"a", "set.quz", "in"}, folder.Path());
  EXPECT_EQ(1, packed.exitCode) << packed.err;
  EXPECT_NE(std::string::npos, packed.err.find("name too long")) << packed.err;
  const std::string names = NamesIn("set.quz", folder.Path());
  // Each stored name is "in", "in/top.txt" or a chain of whole folder names from the top.
  size_t stored = 0;
  for (size_t start = 0; start < names.size();) {
    size_t end = names.find(';', start);
    if (end == std::string::npos) end = names.size();
    const std::string name = names.substr(start, end - start);
    start = end + 1;
    if (name == "in" || name == "in/top.txt") continue;
    std::string expected = "in";
    size_t depth = 0;
    while (expected.size() < name.size() && depth < parts.size()) expected += "/" + parts[depth++];
    EXPECT_EQ(expected, name);
    stored++;
  }
  EXPECT_GT(stored, 0u);
  EXPECT_LT(stored, parts.size());
  const RunResult extracted = Quz({"x", "set.quz", "-o", folder / "out"}, folder.Path());
  EXPECT_EQ(0, extracted.exitCode) << extracted.err;
  EXPECT_EQ("top\n", ReadWholeFile(folder / "out/in/top.txt"));
}

// A folder that cannot be read is reported; it is stored without its contents. Root reads every folder, so the
// run is made as another user where the test runs as root.
TEST(PackInputProblems, AFolderThatCannotBeReadIsReported) {
  TempFolder folder;
  mkdir((folder / "in").c_str(), 0755);
  mkdir((folder / "in/locked").c_str(), 0755);
  WriteWholeFile(folder / "in/locked/hidden.txt", "hidden\n");
  WriteWholeFile(folder / "in/open.txt", "open\n");
  chmod((folder / "in/locked").c_str(), 0);
  std::vector<std::string> argv = {QUZ_CLI_PATH, "a", folder / "out/set.quz", "in"};
  if (geteuid() == 0) {
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "running as root without setpriv";
    argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  }
  mkdir((folder / "out").c_str(), 0777);
  chmod((folder / "out").c_str(), 0777);
  chmod(folder.Path().c_str(), 0755);
  const RunResult packed = RunProgram(argv, folder.Path());
  chmod((folder / "in/locked").c_str(), 0755);
  if (packed.exitCode == 127) GTEST_SKIP() << packed.err;
  EXPECT_EQ(1, packed.exitCode) << packed.err;
  EXPECT_NE(std::string::npos, packed.err.find("quz: in/locked: the folder cannot be read")) << packed.err;
  EXPECT_EQ("in;in/locked;in/open.txt", NamesIn(folder / "out/set.quz", folder.Path()));
}

// Folders keep their modes and times: listed as they were, installed as the umask allows, with the times they
// had although files were written into them afterwards.
TEST(PackFolderMetadata, ModesAndTimesAreKept) {
  TempFolder folder;
  struct Folder {
    const char* name;
    mode_t mode;
  };
  const Folder folders[] = {{"in", 0755}, {"in/open", 0755}, {"in/group", 0750}, {"in/group/deep", 0700}};
  for (const Folder& f : folders) {
    ASSERT_EQ(0, mkdir((folder / f.name).c_str(), 0700));
    WriteWholeFile(folder / f.name + "/file.txt", "x\n");
  }
  // Children first, so that setting a time is not undone by the next folder's.
  const timeval old[2] = {{1300000000, 0}, {1300000000, 0}};
  for (int i = 3; i >= 0; i--) {
    chmod((folder / folders[i].name).c_str(), folders[i].mode);
    ASSERT_EQ(0, utimes((folder / folders[i].name).c_str(), old));
  }
  const RunResult packed = Quz({"a", "set.quz", "in"}, folder.Path());
  ASSERT_EQ(0, packed.exitCode) << packed.err;
  const RunResult listed = Quz({"l", "--json", "set.quz"}, folder.Path());
  for (const Folder& f : folders) {
    char expected[128];
    snprintf(expected, sizeof expected, "\"name\":\"%s\",\"type\":\"folder\"", f.name);
    const size_t at = listed.out.find(expected);
    ASSERT_NE(std::string::npos, at) << f.name;
    char mode[32];
    snprintf(mode, sizeof mode, "\"mode\":\"%04o\"", f.mode);
    EXPECT_NE(std::string::npos, listed.out.find(mode, at)) << f.name << ": " << listed.out;
    EXPECT_LT(listed.out.find(mode, at), listed.out.find('\n', at)) << f.name;
  }

  const bool module = ModuleIsSmallEnough() && Quz({"s", "setup", "set.quz"}, folder.Path()).exitCode == 0;
  const mode_t saved = umask(002);
  const RunResult extracted = Quz({"x", "set.quz", "-o", folder / "out"}, folder.Path());
  const RunResult installed =
      module ? RunProgram({folder / "setup", "-s", "-d" + folder / "module"}, folder.Path()) : RunResult{};
  umask(saved);
  EXPECT_EQ(0, extracted.exitCode) << extracted.err;
  for (const char* destination : {"out", "module"}) {
    if (std::string(destination) == "module" && !module) continue;
    SCOPED_TRACE(destination);
    for (const Folder& f : folders) {
      struct stat info {};
      ASSERT_EQ(0, stat((folder / destination + "/" + f.name).c_str(), &info)) << f.name;
      EXPECT_EQ(f.mode, info.st_mode & 07777) << f.name;
      EXPECT_EQ(1300000000, info.st_mtime) << f.name;
    }
  }
}

// While an archive is written it has another name beside its own: Ctrl-C removes it, a killed run leaves it,
// and the archive's own name is given only to a whole archive.
TEST(PackTemporaryNames, APartialArchiveNeverHasTheFinalName) {
  struct Case {
    const char* label;
    std::vector<std::string> switches;
    const char* finalName;
    int signalNumber;
  };
  const Case cases[] = {
      {"archive, Ctrl-C", {}, "set.quz", SIGINT},
      {"archive, killed", {}, "set.quz", SIGKILL},
      {"volumes, Ctrl-C", {"-v", "4m"}, "set.part1.quz", SIGINT},
      {"volumes, killed", {"-v", "4m"}, "set.part1.quz", SIGKILL},
      {"self-extractor, SIGTERM", {"-sfx"}, "set.quz", SIGTERM},
  };
  TempFolder inputs;
  mkdir((inputs / "in").c_str(), 0755);
  std::mt19937 random(3);
  std::string data(24u << 20, 0);
  for (char& byte : data) byte = static_cast<char>('a' + random() % 20);
  WriteWholeFile(inputs / "in/big.txt", data);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.switches == std::vector<std::string>{"-sfx"} && !ModuleIsSmallEnough()) continue;
    TempFolder folder;
    std::vector<std::string> argv = {QUZ_CLI_PATH, "a", "-m5"};
    argv.insert(argv.end(), c.switches.begin(), c.switches.end());
    argv.insert(argv.end(), {folder / "set.quz", inputs / "in"});
    StartedProgram program = StartProgram(argv, folder.Path());
    // Stopped once a partial archive holds data: then only temporary names may be in the folder.
    bool seen = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!seen && std::chrono::steady_clock::now() < deadline) {
      const std::string listing = ListTree(folder.Path());
      seen = listing.find(".quz-part:") != std::string::npos &&
             listing.find(".quz-part:0") == std::string::npos;
      if (!seen) usleep(2000);
    }
    kill(program.pid, SIGSTOP);
    const std::string during = ListTree(folder.Path());
    kill(program.pid, c.signalNumber);
    kill(program.pid, SIGCONT);
    const RunResult result = FinishProgram(program);
    ASSERT_TRUE(seen) << "the run ended before it could be stopped: " << during;
    EXPECT_EQ(std::string::npos, during.find(std::string(c.finalName) + ":")) << during;
    const std::string after = ListTree(folder.Path());
    EXPECT_EQ(std::string::npos, after.find(std::string(c.finalName) + ":")) << after;
    if (c.signalNumber != SIGKILL) {
      EXPECT_EQ(255, result.exitCode) << result.err;
      EXPECT_EQ("", after);
    }
  }
}

}  // namespace
