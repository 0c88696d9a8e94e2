// The POSIX module and quz x run as processes on archives made by the fixture writer: damaged and hostile
// archives, volumes, existing files without a terminal, and the exit codes where they arise.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pack/archive_writer.h"
#include "process.h"
#include "temp_folder.h"

namespace {

// What a case puts into the archive.
using Build = void (*)(ArchiveWriter&);

ArchiveWriter OneFileArchive(const std::string& name, const std::string& content) {
  ArchiveWriter writer;
  writer.Begin();
  writer.AddFile(name, content);
  writer.End();
  return writer;
}

class ModuleTest : public ::testing::Test {
 protected:

  // The module "setup" in the test's folder, with the archive appended.
  std::string MakeModule(const ArchiveWriter& writer) {
    const std::string module = folder / "setup";
    EXPECT_TRUE(MakeSelfExtractor(module, writer.bytes));
    return module;
  }

  // Runs the module silently on the archive into out/ (made below a nested folder, so that an escape shows).
  RunResult RunModule(const ArchiveWriter& writer, std::vector<std::string> extra = {}) {
    std::vector<std::string> argv = {MakeModule(writer), "-s", "-d" + Out()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return RunProgram(argv, folder.Path());
  }

  RunResult RunQuz(const ArchiveWriter& writer) {
    const std::string archive = folder / "data.quz";
    EXPECT_TRUE(writer.Save(archive));
    return RunProgram({QUZ_CLI_PATH, "x", archive, "-o", Out()}, folder.Path());
  }

  // Three levels down, so that a name escaping the destination would still land inside the test's folder.
  std::string Out() const { return folder / "deep/deeper/out"; }

  TempFolder folder;
};

struct ScenarioCase {
  const char* label;
  Build build;
  int exitCode;
  const char* tree;     // what the destination holds afterwards
  const char* message;  // a text stderr must hold ("" for none)
  // The module checks the whole archive before it writes: what a damaged one leaves (null: as quz x).
  const char* moduleTree = nullptr;
};

const ScenarioCase kScenarios[] = {
    {"plain files and folders",
     [](ArchiveWriter& w) {
       w.AddFolder("docs");
       w.AddFile("docs\\readme.txt", "read me");
       w.AddFile("top.txt", "t");
     },
     0, "docs/;docs/readme.txt:7;top.txt:1", ""},
    {"damaged file header: message with the name, data still extracted",
     [](ArchiveWriter& w) {
       PackEntry e = FileEntry("hurt.txt", "data");
       e.badHeaderCrc = true;
       w.Add(e);
     },
     1, "hurt.txt:4", "The file \"hurt.txt\" header is corrupt", ""},
    {"archive cut short",
     [](ArchiveWriter& w) {
       w.AddFile("first.txt", "1");
       PackEntry e = FileEntry("last.txt", "abc");
       e.packedSizeGiven = true;
       e.packedSizeField = 5000;
       w.Add(e);
     },
     1, "first.txt:1;last.txt:3", "Unexpected end of archive", ""},
    {"CRC failure removes the file",
     [](ArchiveWriter& w) {
       PackEntry e = FileEntry("bad.txt", "data");
       e.crcGiven = true;
       e.dataCrc = 1;
       w.Add(e);
     },
     3, "", "CRC failed in bad.txt"},
    {"hostile names stay inside",
     [](ArchiveWriter& w) {
       w.AddFile("..\\..\\up.txt", "1");
       w.AddFile("C:\\Windows\\drive.txt", "2");
       w.AddFile("\\\\server\\share\\unc.txt", "3");
       w.AddFile("/etc/absolute.txt", "4");
       w.AddFile("....\\dots.txt", "5");
       w.AddFile("mixed/..\\..\\slashes.txt", "6");
       w.AddFile("..", "7");
     },
     0, "Windows/;Windows/drive.txt:1;dots.txt:1;etc/;etc/absolute.txt:1;slashes.txt:1;unc.txt:1;up.txt:1", ""},
    {"link entry from a Unix host is a link, and nothing is written through it",
     [](ArchiveWriter& w) {
       PackEntry e = FileEntry("link", "/etc/shadow");
       e.hostSystem = 3;
       e.attributes = 0120777;
       w.Add(e);
       w.AddFile("link\\through.txt", "x");
     },
     9, "link@", "Cannot create"},
    {"file where a folder must go", [](ArchiveWriter& w) {
       w.AddFile("d", "file");
       w.AddFile("d\\inner.txt", "x");
     },
     9, "d:4", "Cannot create"},
    {"nothing to extract", [](ArchiveWriter&) {}, 1, "", ""},
};

// The module's own tests; quz x needs no small module and runs in every build.
class SfxModuleTest : public ModuleTest {
 protected:
  void SetUp() override {
    if (!ModuleIsSmallEnough()) GTEST_SKIP() << "the module is too large to find its archive (a debug build)";
  }
};

TEST_F(ModuleTest, ScenariosWithTheModuleAndWithQuz) {
  const bool moduleUsable = ModuleIsSmallEnough();
  for (const ScenarioCase& c : kScenarios) {
    for (bool module : {true, false}) {
      if (module && !moduleUsable) continue;
      SCOPED_TRACE(std::string(c.label) + (module ? " (module)" : " (quz x)"));
      ArchiveWriter writer;
      writer.Begin();
      c.build(writer);
      writer.End();
      const RunResult result = module ? RunModule(writer) : RunQuz(writer);
      EXPECT_EQ(c.exitCode, result.exitCode) << result.err;
      EXPECT_EQ(module && c.moduleTree != nullptr ? c.moduleTree : c.tree, ListTree(Out())) << result.err;
      if (c.message[0] != 0) {
        EXPECT_NE(std::string::npos, result.err.find(c.message)) << result.err;
      }
      if (module && c.moduleTree != nullptr) {
        EXPECT_NE(std::string::npos, result.err.find("nothing was installed")) << result.err;
      }
      // Nothing but the module, the archive and the destination in the test's folder.
      std::string all = ListTree(folder.Path()) + ";";
      for (const std::string known : {"data.quz:", "setup:", "deep/;", "deep/deeper/;", "deep/deeper/out/"}) {
        for (size_t at; (at = all.find(known)) != std::string::npos;) {
          const size_t end = all.find(';', at + known.size() - 1);
          all.erase(at, end - at + 1);
        }
      }
      EXPECT_EQ("", all);
      EmptyFolder(folder.Path());
    }
  }
}

TEST_F(SfxModuleTest, SilentRunWritesOnlyErrors) {
  const ArchiveWriter writer = OneFileArchive("a.txt", "a");
  RunResult result = RunModule(writer);
  EXPECT_EQ(0, result.exitCode);
  EXPECT_EQ("", result.err);

  EmptyFolder(Out());
  result = RunQuz(writer);
  EXPECT_EQ(0, result.exitCode);
  EXPECT_EQ("", result.err);
  EXPECT_NE(std::string::npos, result.out.find("Extracting a.txt\nExtracted 1 file, 1 byte, no errors\n")) << result.out;
}

TEST_F(SfxModuleTest, ModuleWithoutArchive) {
  const std::string module = folder / "bare";
  ASSERT_TRUE(MakeSelfExtractor(module, {}));
  const std::string unknown = "The archive is either in unknown format or damaged";
  for (const char* check : {"-s", "--nocheck"}) {
    SCOPED_TRACE(check);
    const RunResult result = RunProgram({module, "-s", check, "-d" + Out()}, folder.Path());
    EXPECT_EQ(1, result.exitCode);
    const size_t said = result.err.find(unknown);
    EXPECT_NE(std::string::npos, said) << result.err;
    EXPECT_EQ(std::string::npos, result.err.find(unknown, said + 1)) << "said once: " << result.err;
    EXPECT_NE(std::string::npos, result.err.find("nothing was installed")) << result.err;
    EXPECT_FALSE(std::filesystem::exists(Out()));
  }
}

TEST_F(SfxModuleTest, WithoutTerminalTheStartIsCancelled) {
  const std::string module = MakeModule(OneFileArchive("a.txt", "a"));
  const RunResult result = RunProgram({module, "-d" + Out()}, folder.Path());
  EXPECT_EQ(255, result.exitCode) << result.err;
  EXPECT_EQ("", ListTree(Out()));
}

TEST_F(SfxModuleTest, DestinationThatCannotBeEntered) {
  ASSERT_TRUE(WriteWholeFile(folder / "plainfile", "x"));
  const std::string module = MakeModule(OneFileArchive("a.txt", "a"));
  const std::string destination = folder / "plainfile/sub";
  const RunResult result = RunProgram({module, "-s", "-d" + destination}, folder.Path());
  // Nothing was installed: an error code, with the system's reason.
  EXPECT_EQ(9, result.exitCode);
  EXPECT_NE(std::string::npos, result.err.find("Cannot use the destination folder \"" + destination +
                                               "\": Not a directory")) << result.err;
}

TEST_F(SfxModuleTest, DefaultDestinationIsTheCurrentFolder) {
  const std::string module = MakeModule(OneFileArchive("here.txt", "h"));
  ASSERT_TRUE(std::filesystem::create_directories(Out()));
  const RunResult result = RunProgram({module, "-s"}, Out());
  EXPECT_EQ(0, result.exitCode) << result.err;
  EXPECT_EQ("here.txt:1", ListTree(Out()));
}

TEST_F(SfxModuleTest, EncryptedEntries) {
  ArchiveWriter writer;
  writer.Begin();
  PackEntry secret = FileEntry("secret.txt", "classified");
  secret.password = "open sesame";
  secret.hasSalt = true;
  writer.Add(secret);
  writer.End();

  RunResult result = RunModule(writer, {"-popen sesame"});
  EXPECT_EQ(0, result.exitCode) << result.err;
  EXPECT_EQ("secret.txt:10", ListTree(Out()));
  EmptyFolder(folder.Path());

  // No password and no terminal to ask on: the entry is skipped with a word why, and nothing was extracted.
  result = RunModule(writer);
  EXPECT_EQ(1, result.exitCode) << result.err;
  EXPECT_NE(std::string::npos, result.err.find("No password for the encrypted file secret.txt: it is skipped"))
      << result.err;
  EXPECT_EQ("", ListTree(Out()));
  EmptyFolder(folder.Path());

  // A wrong password is named as such, not as damage, and nothing is written.
  result = RunModule(writer, {"-pwrong"});
  EXPECT_EQ(3, result.exitCode) << result.err;
  EXPECT_NE(std::string::npos, result.err.find("Wrong password (given with -p): nothing was installed"))
      << result.err;
  EXPECT_EQ(std::string::npos, result.err.find("corrupt")) << result.err;
  EXPECT_FALSE(std::filesystem::exists(Out()));
}

TEST_F(SfxModuleTest, ExistingFilesAreKeptWithoutTerminal) {
  ArchiveWriter writer;
  writer.Begin();
  writer.AddFile("old.txt", "new content");
  writer.AddFile("fresh.txt", "f");
  writer.End();
  ASSERT_TRUE(std::filesystem::create_directories(Out()));
  ASSERT_TRUE(WriteWholeFile(Out() + "/old.txt", "old"));
  const RunResult result = RunModule(writer);
  EXPECT_EQ(1, result.exitCode) << result.err;
  EXPECT_NE(std::string::npos, result.out.find("Kept the existing file old.txt (a silent run does not ask: -y "
                                               "replaces, -n keeps without asking)")) << result.out;
  EXPECT_EQ("old", ReadWholeFile(Out() + "/old.txt"));
  EXPECT_EQ("f", ReadWholeFile(Out() + "/fresh.txt"));
}

// A set of two volumes: the first is the module (named after the first volume), the second beside it.
std::vector<ArchiveWriter> MakeVolumes() {
  return VolumeSetWriters(FileEntry("split.bin", std::string(5000, 's')), {2000}, true, {FileEntry("whole.txt", "w")});
}

TEST_F(SfxModuleTest, VolumesFollowTheModuleName) {
  // Any extension or none names the first volume; the folders on the way (digits and all) are never numbered.
  const std::vector<ArchiveWriter> set = MakeVolumes();
  const std::string volumes = folder / "ux.3yGtZG";
  std::filesystem::create_directories(volumes);
  for (const char* name : {"set.part1.exe", "set.part1.run", "set.part1", "set.part01.sh"}) {
    SCOPED_TRACE(name);
    std::filesystem::remove_all(volumes);
    std::filesystem::create_directories(volumes);
    const std::string module = volumes + "/" + name;
    const std::string second = volumes + (name == std::string("set.part01.sh") ? "/set.part02.quz" : "/set.part2.quz");
    ASSERT_TRUE(MakeSelfExtractor(module, set[0].bytes));

    // Without the second volume and without a terminal: the volume is named missing, where it was looked for,
    // never as damage. The check finds it before anything is written; with --nocheck the partial file goes.
    EmptyFolder(Out());
    RunResult result = RunProgram({module, "-s", "-d" + Out()}, folder.Path());
    EXPECT_EQ(1, result.exitCode) << result.err;
    EXPECT_NE(std::string::npos, result.err.find("The required volume is absent: " + second)) << result.err;
    EXPECT_EQ(std::string::npos, result.err.find("corrupt")) << result.err;
    EXPECT_EQ("", ListTree(Out()));
    result = RunProgram({module, "-s", "--nocheck", "-d" + Out()}, folder.Path());
    EXPECT_EQ(1, result.exitCode) << result.err;
    EXPECT_NE(std::string::npos, result.err.find("The required volume is absent: " + second)) << result.err;
    EXPECT_EQ(std::string::npos, result.err.find("corrupt")) << result.err;
    EXPECT_EQ("whole.txt:1", ListTree(Out()));

    EmptyFolder(Out());
    ASSERT_TRUE(set[1].Save(second));
    result = RunProgram({module, "-s", "-d" + Out()}, folder.Path());
    EXPECT_EQ(0, result.exitCode) << result.err;
    EXPECT_EQ("split.bin:5000;whole.txt:1", ListTree(Out()));
  }
}

TEST_F(SfxModuleTest, NextVolumeThatIsNoArchiveIsFatal) {
  const std::vector<ArchiveWriter> set = MakeVolumes();
  const std::string module = folder / "set.part1.exe";
  ASSERT_TRUE(MakeSelfExtractor(module, set[0].bytes));
  ASSERT_TRUE(WriteWholeFile(folder / "set.part2.quz", "this is not an archive"));
  const RunResult result = RunProgram({module, "-s", "-d" + Out()}, folder.Path());
  EXPECT_EQ(2, result.exitCode) << result.err;
  EXPECT_NE(std::string::npos, result.err.find("The archive is either in unknown format or damaged")) << result.err;
  // Found by the check, before anything is written.
  EXPECT_EQ("", ListTree(Out()));
}

TEST_F(SfxModuleTest, HelpTexts) {
  const std::string module = folder / "setup";
  ASSERT_TRUE(MakeSelfExtractor(module, {}));
  RunResult result = RunProgram({module, "--help"}, folder.Path());
  EXPECT_EQ(0, result.exitCode);
  EXPECT_NE(std::string::npos, result.out.find("-d DIR, --target DIR")) << result.out;
  for (const char* command : {"l", "t", "x", "e", "p"}) {
    result = RunProgram({QUZ_CLI_PATH, command, "--help"}, folder.Path());
    EXPECT_EQ(0, result.exitCode) << command;
    EXPECT_EQ(0u, result.out.find(std::string("Usage: quz ") + command)) << result.out;
  }
  result = RunProgram({QUZ_CLI_PATH}, folder.Path());
  EXPECT_EQ(2, result.exitCode);
}

}  // namespace
