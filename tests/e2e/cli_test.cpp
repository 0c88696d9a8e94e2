// quz as a user meets it without a terminal: argument forms, member selection, the commands' output and result
// lines, existing files, exit codes that never report a failure as success, and text from the archive made
// safe for the terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pack/archive_writer.h"
#include "process.h"
#include "temp_folder.h"

namespace {

// Runs the quz program through RunProgram and checks what a caller would see: the exit code, the
// text on stdout and stderr, and the files left in the output folder. GoogleTest builds a fresh
// fixture for each test, so SetUp writes a new small archive into a new temporary folder before
// the test body starts. Within one test, the rows of a case table share that archive and the
// output folder, so a loop whose result depends on the folder's content empties it before each
// run. SCOPED_TRACE names the row in a failure message, because the expectations are the same
// lines for every row.
class CliTest : public ::testing::Test {
 protected:
  // The sizes here are repeated as literals throughout the tests: "read me" is 7 bytes and "t" is
  // 1, which gives the 8 bytes in the result lines. Changing a name, a text or the comment means
  // changing those expectations too. The name is stored with a backslash, while the tests expect
  // it printed with a slash.
  void SetUp() override {
    ArchiveWriter writer;
    writer.Begin();
    writer.AddComment("Release 1.2 of the docs");
    writer.AddFolder("docs");
    writer.AddFile("docs\\readme.txt", "read me");
    writer.AddFile("top.txt", "t");
    writer.End();
    ASSERT_TRUE(writer.Save(archive));
  }

  // Takes the list by value, since the program path is inserted at its front and the callers pass
  // rows of const tables.
  RunResult Quz(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), QUZ_CLI_PATH);
    return RunProgram(arguments, folder.Path());
  }

  // Must stay declared before the two paths below: members are initialised in order of
  // declaration, and both are built from it.
  TempFolder folder;
  const std::string archive = folder / "docs.quz";
  const std::string out = folder / "out";
};

TEST_F(CliTest, ArgumentFormsAndMemberSelection) {
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    const char* tree;
  };
  // A tree is one string joined by semicolons, a folder ending in a slash and a file followed by
  // its size. It is a named string because the rows keep only its c_str() pointer.
  const std::string all = "docs/;docs/readme.txt:7;top.txt:1";
  const Case cases[] = {
      {"-o DIR after the archive", {"x", archive, "-o", out}, all.c_str()},
      {"-o DIR before the archive", {"x", "-o", out, archive}, all.c_str()},
      {"-oDIR attached", {"x", "-o" + out, archive}, all.c_str()},
      {"--output=DIR", {"x", "--output=" + out, archive}, all.c_str()},
      {"grouped flags", {"x", "-qy", archive, "-o", out}, all.c_str()},
      {"one member by name", {"x", archive, "-o", out, "top.txt"}, "top.txt:1"},
      {"a folder's contents by wildcard", {"x", archive, "-o", out, "docs/*"}, "docs/;docs/readme.txt:7"},
      {"two members, one with ./", {"x", archive, "-o", out, "./top.txt", "docs/readme.txt"},
       "docs/;docs/readme.txt:7;top.txt:1"},
      {"e puts every file into one folder", {"e", archive, "-o", out}, "readme.txt:7;top.txt:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The whole tree is compared, so files left by the previous row would make this one fail.
    EmptyFolder(out);
    const RunResult result = Quz(c.arguments);
    EXPECT_EQ(0, result.exitCode) << result.err;
    EXPECT_EQ(c.tree, ListTree(out)) << result.out;
  }
}

// A usage mistake gives exit code 2 and a message on stderr. The last check looks for top.txt,
// which a run that extracted in spite of the mistake would have left in the output folder;
// ReadWholeFile gives "<missing>" for it here.
TEST_F(CliTest, MistakesInTheArgumentsStopBeforeAnythingIsDone) {
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  const Case cases[] = {
      {{"x"}, "quz: no archive given\nTry \"quz x --help\"."},
      {{"x", archive, "-z", "-o", out}, "unknown switch -z"},
      {{"x", archive, "-o"}, "-o needs a value"},
      {{"x", archive, "--output"}, "--output needs a value"},
      {{"x", archive, "--frob", "-o", out}, "unknown switch --frob"},
      {{"t", archive, "-o", out}, "-o is for x and e only"},
      {{"frob", archive}, "quz: unknown command \"frob\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const RunResult result = Quz(c.arguments);
    EXPECT_EQ(2, result.exitCode);
    EXPECT_NE(std::string::npos, result.err.find(c.message)) << result.err;
    EXPECT_EQ("<missing>", ReadWholeFile(out + "/top.txt"));
  }
  const RunResult version = Quz({"--version"});
  EXPECT_EQ(0, version.exitCode);
  // Position 0 rather than merely found: the output has to begin with the program name.
  EXPECT_EQ(0u, version.out.find("quz ")) << version.out;
}

// Both streams are compared whole, so an extra line or one on the wrong stream fails. With p the
// member data owns stdout, "read me" and "t" running together as "read met", and the progress and
// result lines move to stderr. The docs folder gets a line of its own but is not counted among the
// 2 files.
TEST_F(CliTest, CommandsPrintTheirLinesAndAResult) {
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    const char* out;
    const char* err;
  };
  const Case cases[] = {
      {"x: a line per entry with / between folders, then the result",
       {"x", archive, "-o", out},
       "Extracting docs\nExtracting docs/readme.txt\nExtracting top.txt\nExtracted 2 files, 8 bytes, no errors\n", ""},
      {"x -q: only the result", {"x", "-q", archive, "-o", out}, "Extracted 2 files, 8 bytes, no errors\n", ""},
      {"t", {"t", archive, "top.txt"}, "Testing top.txt\nTested 1 file, 1 byte, no errors\n", ""},
      {"p: the data alone on stdout", {"p", archive, "docs/readme.txt", "top.txt"}, "read met",
       "Extracting docs/readme.txt\nExtracting top.txt\nPrinted 2 files, 8 bytes, no errors\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EmptyFolder(out);
    const RunResult result = Quz(c.arguments);
    EXPECT_EQ(0, result.exitCode) << result.err;
    EXPECT_EQ(c.out, result.out);
    EXPECT_EQ(c.err, result.err);
  }
}

TEST_F(CliTest, ListingWithLegendCommentAndJson) {
  RunResult result = Quz({"l", archive});
  EXPECT_EQ(0, result.exitCode) << result.err;
  // Fragments rather than the whole listing, so column layout can change freely. The folder counts
  // as an entry here, hence 3 entries for 2 files.
  for (const char* text : {" docs/readme.txt\n", "3 entries, 8 bytes, 8 packed\n", "Flags: D folder, E encrypted",
                           "\nComment:\nRelease 1.2 of the docs\n"}) {
    EXPECT_NE(std::string::npos, result.out.find(text)) << text << "\n" << result.out;
  }
  result = Quz({"l", archive, "top.txt"});
  EXPECT_NE(std::string::npos, result.out.find("1 entry, 1 bytes")) << result.out;

  result = Quz({"l", "--json", archive});
  EXPECT_EQ(0, result.exitCode) << result.err;
  // Each string is only the start of a line; what follows it, such as the CRC digits, is not
  // pinned.
  const std::string expected[] = {
      R"({"name":"docs","type":"folder","size":0,)",
      R"({"name":"docs/readme.txt","type":"file","size":7,"packed":7,"modified":"2025-03-11T12:00:00","crc":")",
      R"({"name":"top.txt","type":"file","size":1,)",
  };
  // Walks the output line by line: each expected start must be found exactly at `at`, which then
  // moves past the next newline. If no newline is left, npos + 1 wraps to 0 and a later check
  // fails. Ending at the output's size proves there is no fourth line.
  size_t at = 0;
  for (const std::string& line : expected) {
    EXPECT_EQ(at, result.out.find(line, at)) << line << "\n" << result.out;
    at = result.out.find('\n', at) + 1;
  }
  EXPECT_EQ(result.out.size(), at) << "nothing but the entries";
}

// Keeping a file on request (-n) is a success, but keeping it because nobody could be asked exits
// with 1. In the rows that keep the file, `line` is the end of the "Kept the existing file"
// message, from the file name on; in the -y row it is a piece of the output in its own right.
TEST_F(CliTest, ExistingFiles) {
  struct Case {
    const char* label;
    std::vector<std::string> switches;
    int exitCode;
    const char* content;
    const char* line;  // on stdout
  };
  const Case cases[] = {
      {"no terminal to ask: kept, said, and not a success", {}, 1, "old",
       "top.txt (no terminal to ask: -y replaces, -n keeps without asking)\n"},
      {"-n keeps", {"-n"}, 0, "old", "top.txt\n"},
      {"--no-overwrite keeps", {"--no-overwrite"}, 0, "old", "top.txt\n"},
      {"-y replaces", {"-y"}, 0, "t", "Extracting top.txt\nExtracted 2 files, 8 bytes, no errors\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The first row finds no output folder yet, and the old file can only be written into an
    // existing one.
    std::filesystem::create_directories(out);
    EmptyFolder(out);
    ASSERT_TRUE(WriteWholeFile(out + "/top.txt", "old"));
    std::vector<std::string> arguments = {"x", archive, "-o", out};
    arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
    const RunResult result = Quz(arguments);
    EXPECT_EQ(c.exitCode, result.exitCode) << result.err;
    EXPECT_EQ(c.content, ReadWholeFile(out + "/top.txt"));
    EXPECT_NE(std::string::npos, result.out.find(c.line)) << result.out;
    // An expected content of "old" marks the rows that keep the file. Only docs/readme.txt is then
    // extracted, hence 1 file and 7 bytes.
    if (c.content[0] == 'o') {
      EXPECT_NE(std::string::npos, result.out.find("Kept the existing file " + out + "/" + c.line)) << result.out;
      // "no errors" only where the run succeeded: a file kept for want of a terminal is a warning.
      const std::string ending = c.exitCode == 0 ? ", no errors\n" : "\n";
      EXPECT_NE(std::string::npos, result.out.find("Extracted 1 file, 7 bytes, 1 existing file kept" + ending))
          << result.out;
    }
  }
}

TEST_F(CliTest, FailuresAreNeverReportedAsSuccess) {
  // 3000 bytes with two volume limits of 1000 should give at least three volumes. Only the second
  // and third are saved, so the set is opened without its beginning.
  const std::vector<ArchiveWriter> set =
      VolumeSetWriters(FileEntry("split.bin", std::string(3000, 'v')), {1000, 1000}, true);
  ASSERT_GE(set.size(), 3u);
  const std::string middle = folder / "set.part2.quz";
  ASSERT_TRUE(set[1].Save(middle));
  ASSERT_TRUE(set[2].Save(folder / "set.part3.quz"));
  ArchiveWriter damaged;
  damaged.Begin();
  PackEntry bad = FileEntry("bad.txt", "data");
  // Stores a CRC of 1, which is not that of "data", so the member reads normally and fails only at
  // the final check.
  bad.crcGiven = true;
  bad.dataCrc = 1;
  damaged.Add(bad);
  damaged.End();
  const std::string damagedArchive = folder / "damaged.quz";
  ASSERT_TRUE(damaged.Save(damagedArchive));

  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    const char* message;  // on stderr
  };
  const std::string notFirst = "set.part2.quz is not the first volume of its set";
  const Case cases[] = {
      {{"l", middle}, 2, notFirst.c_str()},
      {{"x", middle, "-o", out}, 2, notFirst.c_str()},
      {{"t", middle}, 2, notFirst.c_str()},
      {{"t", damagedArchive}, 3, "CRC failed in bad.txt"},
      {{"x", folder / "absent.quz", "-o", out}, 6, "Cannot open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
    const RunResult result = Quz(c.arguments);
    EXPECT_EQ(c.exitCode, result.exitCode) << result.err;
    EXPECT_NE(std::string::npos, result.err.find(c.message)) << result.err;
    // The folder is not emptied between these rows, so a file written by any of them would show
    // here.
    EXPECT_EQ("", ListTree(out));
  }
  // The result line still appears on stdout after a failure, and the damaged member is counted as
  // an error, not as a tested file.
  const RunResult tested = Quz({"t", damagedArchive});
  EXPECT_NE(std::string::npos, tested.out.find("Tested 0 files, 0 bytes, 1 error\n")) << tested.out;
}

// Escape and bell characters must come out as visible text such as \x1b, while the newline and tab
// of a comment pass through unchanged. The doubled backslashes in the expected strings stand for
// that visible text.
TEST_F(CliTest, ControlCharactersInNamesAndCommentsAreShownEscaped) {
  ArchiveWriter writer;
  writer.Begin();
  writer.AddComment("line one\n\x1b[31mred\tand tabbed");
  // A hex escape in a C++ literal takes in every hex digit that follows, so the character after
  // each one here matters: "[", "]" and "." end it.
  writer.AddFile("evil\x1b[2J\x1b]0;owned\x07.txt", "x");
  writer.End();
  const std::string hostile = folder / "hostile.quz";
  ASSERT_TRUE(writer.Save(hostile));
  for (const char* command : {"l", "t", "x"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> arguments = {command, hostile};
    if (command[0] == 'x') arguments.insert(arguments.end(), {"-o", out});
    const RunResult result = Quz(arguments);
    EXPECT_EQ(0, result.exitCode) << result.err;
    EXPECT_NE(std::string::npos, result.out.find("evil\\x1b[2J\\x1b]0;owned\\x07.txt")) << result.out;
    if (command[0] == 'l') {
      EXPECT_NE(std::string::npos, result.out.find("line one\n\\x1b[31mred\tand tabbed")) << result.out;
    }
    // No raw escape byte may remain anywhere on either stream, not only in the name checked above.
    EXPECT_EQ(std::string::npos, result.out.find('\x1b'));
    EXPECT_EQ(std::string::npos, result.err.find('\x1b'));
  }
}

}  // namespace
