// The POSIX module's command line as Unix users write it: only "-" starts a switch, values separate or
// attached, long switches, and mistakes that stop the run instead of starting an installation.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pack/archive_writer.h"
#include "process.h"
#include "temp_folder.h"

namespace {

// Each test gets its own temporary folder holding one ready-made installer with a single file and
// a script whose Setup touches setup-ran. That empty file is the evidence the tests use to tell
// whether the script's program was started.
class ModuleArgumentsTest : public ::testing::Test {
 protected:
  // A skip or a failed assertion here also keeps the test body from running, so no test works with
  // a module that was not built.
  void SetUp() override {
    if (!ModuleIsSmallEnough()) GTEST_SKIP() << "the module is too large to find its archive (a debug build)";
    ArchiveWriter writer;
    writer.Begin();
    writer.AddComment("Setup=touch setup-ran\n");
    writer.AddFile("app.txt", "app");
    writer.End();
    ASSERT_TRUE(MakeSelfExtractor(module, writer.bytes));
  }

  // The list is taken by value because the module's own path has to go in front as the program
  // name. The run starts in the test's folder, so a file extracted to the wrong relative place
  // shows up in a listing of that folder.
  RunResult Run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), module);
    return RunProgram(arguments, folder.Path());
  }

  // Must stay the first member: the two paths below are built from it, and members are initialised
  // in the order they are declared.
  TempFolder folder;
  const std::string module = folder / "setup";
  // Two levels deep and not created by SetUp, so the module has to make the parent folder as well.
  // Removing "data" resets a test between runs.
  const std::string out = folder / "data/myapp";
};

// Every spelling of the switches must lead to the same folder with nothing on stderr, and -q or
// --quiet must be enough without -s.
TEST_F(ModuleArgumentsTest, DestinationForms) {
  const std::vector<std::vector<std::string>> forms = {
      {"-s", "-d", out},         {"-s", "-d" + out},    {"-s", "--target", out},
      {"--target=" + out, "-s"}, {"-q", "--target", out}, {"--quiet", "-d", out, "--noexec"},
  };
  for (const std::vector<std::string>& form : forms) {
    SCOPED_TRACE(form[0] + " " + form[1]);
    // Without this, files left by the previous form would let a form that extracts nothing pass.
    std::filesystem::remove_all(folder / "data");
    const RunResult result = Run(form);
    EXPECT_EQ(0, result.exitCode) << result.err;
    EXPECT_EQ("", result.err);
    // Only the nine characters of "app.txt:3" are compared, because what follows differs: the
    // forms that run the Setup add ";setup-ran:0", the one with --noexec does not.
    EXPECT_EQ("app.txt:3", ListTree(out).substr(0, 9));
  }
}

TEST_F(ModuleArgumentsTest, NoexecRunsNoProgram) {
  // The first run shows that this script does start its program, and in the destination folder.
  // Only then does the missing setup-ran of the second run prove anything about --noexec.
  RunResult result = Run({"-s", "-d", out});
  EXPECT_EQ(0, result.exitCode) << result.err;
  EXPECT_EQ("app.txt:3;setup-ran:0", ListTree(out));
  std::filesystem::remove_all(folder / "data");
  result = Run({"-s", "-d", out, "--noexec"});
  EXPECT_EQ(0, result.exitCode) << result.err;
  EXPECT_EQ("app.txt:3", ListTree(out));
}

TEST_F(ModuleArgumentsTest, MistakesStopBeforeTheInstallation) {
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  const Case cases[] = {
      {{"-s", "/data"}, "unexpected argument \"/data\""},
      {{"-s", "-d"}, "-d needs a value"},
      {{"-s", "--target"}, "--target needs a value"},
      {{"-s", "-x"}, "unknown switch -x"},
      {{"-s", "--nonsense"}, "unknown switch --nonsense"},
      {{"-s", "--list=yes"}, "unknown switch --list=yes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const RunResult result = Run(c.arguments);
    // Exit code 2 is the one for a wrong command line; the message must name the offending
    // argument as it was typed, and then point to --help.
    EXPECT_EQ(2, result.exitCode);
    EXPECT_NE(std::string::npos, result.err.find(c.message)) << result.err;
    EXPECT_NE(std::string::npos, result.err.find("--help\".")) << result.err;
    // The module is the only thing in the folder, and its size is cut off because it varies. An
    // extracted app.txt or a data folder would be listed ahead of it and break the match.
    EXPECT_EQ("setup:", ListTree(folder.Path()).substr(0, 6));
  }
}

// These switches answer on stdout and succeed without -s or a terminal, since they have nothing to
// ask. The expected text is only a part of the output, and nothing may be extracted.
TEST_F(ModuleArgumentsTest, InformationSwitches) {
  struct Case {
    std::vector<std::string> arguments;
    const char* output;
  };
  const Case cases[] = {
      {{"--version"}, "quzsfx "},
      {{"--help"}, "-d DIR, --target DIR"},
      {{"-h"}, "--noexec"},
      {{"--list"}, " app.txt\n"},
      {{"--list", "--json"}, "{\"name\":\"app.txt\",\"type\":\"file\",\"size\":3,"},
      {{"--check"}, "Testing app.txt\nTested 1 file, 3 bytes, no errors\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    const RunResult result = Run(c.arguments);
    EXPECT_EQ(0, result.exitCode) << result.err;
    EXPECT_NE(std::string::npos, result.out.find(c.output)) << result.out;
    EXPECT_EQ("setup:", ListTree(folder.Path()).substr(0, 6));
  }
}

TEST_F(ModuleArgumentsTest, NeedsThatNoTerminalCanAnswerAreNamed) {
  RunResult result = Run({"-d", out});
  EXPECT_EQ(255, result.exitCode);
  EXPECT_NE(std::string::npos, result.err.find("There is no terminal to ask on: run with -s")) << result.err;
  EXPECT_EQ("", ListTree(out));

  // With encrypted headers even the file names cannot be read without the password, so -s alone
  // does not get this run going. The message has to name the switch that helps, and the second run
  // follows that advice.
  ArchiveWriter writer;
  ArchiveOptions options;
  options.flags = EncryptedHeaders;
  options.headerPassword = "secret";
  writer.Begin(options);
  writer.AddFile("hidden.txt", "h");
  writer.End();
  const std::string locked = folder / "locked";
  ASSERT_TRUE(MakeSelfExtractor(locked, writer.bytes));
  result = RunProgram({locked, "-s", "-d", out}, folder.Path());
  EXPECT_EQ(1, result.exitCode);
  EXPECT_NE(std::string::npos, result.err.find("there is no terminal to ask for its password: give the password "
                                               "with -p PASSWORD")) << result.err;
  result = RunProgram({locked, "-s", "-d", out, "-p", "secret"}, folder.Path());
  EXPECT_EQ(0, result.exitCode) << result.err;
  EXPECT_EQ("hidden.txt:1", ListTree(out));
}

TEST_F(ModuleArgumentsTest, HomeInTheDestination) {
  const char* savedHome = getenv("HOME");
  // Copied into a string because the setenv below may invalidate the pointer that getenv returned.
  const std::string saved = savedHome != nullptr ? savedHome : "";
  setenv("HOME", folder.Path().c_str(), 1);
  const RunResult result = Run({"-s", "--target=~/inst"});
  // Put back before the checks, so that a failing one cannot leave later tests with a home inside
  // a deleted folder.
  if (savedHome != nullptr) setenv("HOME", saved.c_str(), 1);
  EXPECT_EQ(0, result.exitCode) << result.err;
  EXPECT_EQ("app.txt:3", ListTree(folder / "inst").substr(0, 9));
  // A folder really named "~" would mean that the value was used literally instead of being
  // expanded.
  EXPECT_FALSE(std::filesystem::exists(folder / "~"));
}

}  // namespace

namespace {

// A switch on the command line always wins over the script; the script only sets what the user left open.
TEST(ModulePrecedenceTest, CommandLineWinsOverTheScript) {
  // There is no fixture here, as each case builds its own installer in a fresh folder, so the size
  // check is repeated in the test itself.
  if (!ModuleIsSmallEnough()) GTEST_SKIP() << "the module is too large to find its archive (a debug build)";
  struct Case {
    const char* script;
    std::vector<std::string> switches;
    int exitCode;
    const char* content;  // of the user's file afterwards
  };
  // With --ask and no terminal the question goes unanswered: the file is kept and the exit code is
  // 1, whereas -n keeps it by choice and returns 0. The last row also has a script Path that must
  // lose to -d.
  const Case cases[] = {
      {"Overwrite=1\n", {"-n"}, 0, "edited"},
      {"Overwrite=1\n", {"--ask"}, 1, "edited"},
      {"Overwrite=0\n", {"-y"}, 0, "new"},
      {"Overwrite=2\n", {"-y"}, 0, "new"},
      {"Overwrite=1\n", {}, 0, "new"},
      {"Overwrite=2\n", {}, 0, "edited"},
      {"Path=/nonexistent/never\nOverwrite=1\n", {"-n"}, 0, "edited"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.script) + (c.switches.empty() ? "" : c.switches[0]));
    TempFolder folder;
    ArchiveWriter writer;
    writer.Begin();
    writer.AddComment(c.script);
    writer.AddFile("config.txt", "new");
    writer.AddFile("program", "p");
    writer.End();
    const std::string module = folder / "setup";
    ASSERT_TRUE(MakeSelfExtractor(module, writer.bytes));
    const std::string out = folder / "out";
    std::filesystem::create_directories(out);
    ASSERT_TRUE(WriteWholeFile(out + "/config.txt", "edited"));
    std::vector<std::string> argv = {module, "-s", "-d", out};
    argv.insert(argv.end(), c.switches.begin(), c.switches.end());
    const RunResult result = RunProgram(argv, folder.Path());
    EXPECT_EQ(c.exitCode, result.exitCode) << result.err;
    EXPECT_EQ(c.content, ReadWholeFile(out + "/config.txt"));
  }
}

}  // namespace

namespace {

// Here each test writes its own archive and has Make turn it into an installer; the writer must
// have been ended before that.
class ModuleFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ModuleIsSmallEnough()) GTEST_SKIP() << "the module is too large to find its archive (a debug build)";
  }

  std::string Make(const ArchiveWriter& writer) {
    const std::string module = folder / "setup";
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void. After a failure the path is still returned and the run that follows fails
    // too.
    EXPECT_TRUE(MakeSelfExtractor(module, writer.bytes));
    return module;
  }

  TempFolder folder;
  const std::string out = folder / "out";
};

// The run ends with one line that says what was installed where; -q leaves it out, errors still show.
TEST_F(ModuleFlowTest, ResultLine) {
  ArchiveWriter writer;
  writer.Begin();
  writer.AddFolder("docs");
  writer.AddFile("docs\\a.txt", "abc");
  writer.AddFile("b.txt", "de");
  writer.End();
  const std::string module = Make(writer);
  struct Case {
    std::vector<std::string> switches;
    std::string out;
  };
  // The two files hold 3 + 2 = 5 bytes, and the docs folder is not counted. Stdout is compared as
  // a whole, so any extra line would fail the test.
  const Case cases[] = {
      {{"-s"}, "Extracted 2 files, 5 bytes into " + out + ", no errors\n"},
      {{"-s2"}, "Extracted 2 files, 5 bytes into " + out + ", no errors\n"},
      {{"-q"}, ""},
      {{"-s", "--nocheck"}, "Extracted 2 files, 5 bytes into " + out + ", no errors\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.switches[0]);
    std::filesystem::remove_all(out);
    std::vector<std::string> argv = {module, "-d", out};
    argv.insert(argv.end(), c.switches.begin(), c.switches.end());
    const RunResult result = RunProgram(argv, folder.Path());
    EXPECT_EQ(0, result.exitCode) << result.err;
    EXPECT_EQ(c.out, result.out);
    EXPECT_EQ("", result.err);
  }
}

// Before writing, the space the files need is compared with the space there is.
TEST_F(ModuleFlowTest, NotEnoughSpaceStopsBeforeWriting) {
  ArchiveWriter writer;
  writer.Begin();
  PackEntry huge = FileEntry("huge.bin", "tiny");
  huge.largeSizes = true;
  // The entry claims 2^60 bytes but carries four, so no real disk space is needed to provoke the
  // refusal. The shift must be done in 64 bits, as it would overflow an int.
  huge.unpackedSize = int64_t{1} << 60;
  writer.Add(huge);
  writer.End();
  // --nocheck leaves out the test of the archive, which this entry's false size could fail before
  // the free space matters.
  const RunResult result = RunProgram({Make(writer), "-s", "--nocheck", "-d", out}, folder.Path());
  EXPECT_EQ(5, result.exitCode) << result.err;
  // The number needed is known exactly, while the free space depends on the machine, so only the
  // words around that figure are matched.
  EXPECT_NE(std::string::npos, result.err.find("Not enough free space for \"" + out + "\": the installation needs " +
                                               std::to_string(int64_t{1} << 60) + " bytes, ")) << result.err;
  EXPECT_NE(std::string::npos, result.err.find(" bytes are free")) << result.err;
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(ModuleFlowTest, InfoDescribesTheInstaller) {
  ArchiveWriter writer;
  writer.Begin();
  writer.AddComment("Title=Demo App\r\nPath=/opt/demo\r\nLicense\r\n{\r\nTerms.\r\n}\r\n");
  writer.AddFolder("bin");
  writer.AddFile("bin\\tool", "12345");
  PackEntry secret = FileEntry("key.txt", "k");
  secret.password = "pw";
  secret.hasSalt = true;
  writer.Add(secret);
  writer.End();
  const RunResult result = RunProgram({Make(writer), "--info"}, folder.Path());
  EXPECT_EQ(0, result.exitCode) << result.err;
  // The 6 bytes are 5 from the tool and 1 from the key. Only key.txt has a password, hence "some
  // files", and the description is given without asking for it. The script appears with its own
  // line ends.
  for (const char* line : {"Title: Demo App\n", "Files: 2 in 1 folders, 6 bytes (", "Default destination: /opt/demo\n",
                           "Encrypted: some files\n", "Script:\nTitle=Demo App\r\nPath=/opt/demo\r\nLicense\r\n"}) {
    EXPECT_NE(std::string::npos, result.out.find(line)) << line << "\n" << result.out;
  }
  EXPECT_EQ("setup:", ListTree(folder.Path()).substr(0, 6));
}

// A damaged installer writes nothing, not even its destination; --nocheck installs what can be read.
TEST_F(ModuleFlowTest, DamagedInstallerWritesNothing) {
  ArchiveWriter writer;
  writer.Begin();
  writer.AddComment("Setup=touch setup-ran\r\n");
  for (int i = 0; i < 5; ++i) writer.AddFile("good" + std::to_string(i) + ".txt", "fine");
  PackEntry bad = FileEntry("bad.txt", "data");
  bad.crcGiven = true;
  // A checksum that does not belong to the data: the entry can be read in full and fails only when
  // its contents are verified.
  bad.dataCrc = 1;
  writer.Add(bad);
  writer.End();
  const std::string module = Make(writer);
  RunResult result = RunProgram({module, "-s", "-d", out}, folder.Path());
  EXPECT_EQ(3, result.exitCode) << result.err;
  EXPECT_NE(std::string::npos, result.err.find("CRC failed in bad.txt")) << result.err;
  EXPECT_NE(std::string::npos, result.err.find("nothing was installed")) << result.err;
  EXPECT_FALSE(std::filesystem::exists(out));
  result = RunProgram({module, "-s", "--nocheck", "-d", out}, folder.Path());
  EXPECT_EQ(3, result.exitCode) << result.err;
  // The exit code is 3 in both runs; what differs is the folder. The five good files stay, bad.txt
  // is not kept, and the absent setup-ran shows that a run with errors starts no Setup.
  EXPECT_EQ("good0.txt:4;good1.txt:4;good2.txt:4;good3.txt:4;good4.txt:4", ListTree(out));
}

}  // namespace
