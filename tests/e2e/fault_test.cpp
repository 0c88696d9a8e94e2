// Faults met by both programs, run as processes: a file-size limit, names that cannot be created, encrypted
// entries without a password. Each must end with its documented exit code, say what happened and leave no
// unfinished file behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pack/archive_writer.h"
#include "process.h"
#include "temp_folder.h"

namespace {

using Build = void (*)(ArchiveWriter&);

PackEntry Encrypted(const std::string& name, const std::string& content) {
  PackEntry entry = FileEntry(name, content);
  entry.password = "secret";
  entry.hasSalt = true;
  return entry;
}

struct FaultCase {
  const char* label;
  Build build;
  const char* shellPrefix;  // run through /bin/sh with this before the program ("" to run it directly)
  int exitCode;
  const char* tree;     // what the destination holds afterwards
  const char* message;  // a text stderr must hold
};

const FaultCase kFaults[] = {
    {"file-size limit: write error, the unfinished file removed",
     [](ArchiveWriter& w) {
       w.AddFile("small.txt", "s");
       w.AddFile("big.bin", std::string(256 * 1024, 'b'));
       w.AddFile("never.txt", "n");
     },
     "ulimit -f 64; ", 5, "small.txt:1", "Write error in the file"},
    {"file entry after a folder of the same name",
     [](ArchiveWriter& w) {
       w.AddFolder("d");
       w.AddFile("d", "file");
       w.AddFile("after.txt", "a");
     },
     "", 9, "after.txt:1;d/", "Cannot create"},
    {"folder entry after a file of the same name",
     [](ArchiveWriter& w) {
       w.AddFile("d", "file");
       w.AddFolder("d");
       w.AddFile("after.txt", "a");
     },
     "", 9, "after.txt:1;d:4", "Cannot create folder"},
    {"name longer than a path may be",
     [](ArchiveWriter& w) {
       w.AddFile(std::string(1500, 'n'), "lost");
       w.AddFile(std::string(300, 'm') + "\\" + std::string(300, 'm') + "\\" + std::string(500, 'm'), "lost");
       w.AddFile("after.txt", "a");
     },
     "", 9, "after.txt:1", "Cannot create nnnn"},
    {"encrypted entries without a password are skipped, the plain ones extracted",
     [](ArchiveWriter& w) {
       w.AddFile("a.txt", "plain a");
       w.Add(Encrypted("b.txt", "secret b"));
       w.AddFile("c.txt", "plain c");
       w.Add(Encrypted("d.txt", "secret d"));
     },
     "", 1, "a.txt:7;c.txt:7", "No password for the encrypted file d.txt: it is skipped"},
};

std::vector<std::string> ThroughShell(const char* prefix, std::vector<std::string> argv) {
  if (prefix[0] == 0) return argv;
  argv.insert(argv.begin(), {"/bin/sh", "-c", std::string(prefix) + "exec \"$0\" \"$@\""});
  return argv;
}

TEST(Faults, BothProgramsReportAndCleanUp) {
  for (const FaultCase& c : kFaults) {
    for (bool module : {true, false}) {
      if (module && !ModuleIsSmallEnough()) continue;
      SCOPED_TRACE(std::string(c.label) + (module ? " (module)" : " (quz x)"));
      TempFolder work;
      const std::string out = work / "out";
      ArchiveWriter writer;
      writer.Begin();
      c.build(writer);
      writer.End();
      std::vector<std::string> argv;
      if (module) {
        ASSERT_TRUE(MakeSelfExtractor(work / "setup", writer.bytes));
        argv = {work / "setup", "-s", "-d" + out};
      } else {
        ASSERT_TRUE(writer.Save(work / "data.quz"));
        argv = {QUZ_CLI_PATH, "x", work / "data.quz", "-o", out};
      }
      const RunResult result = RunProgram(ThroughShell(c.shellPrefix, argv), work.Path());
      EXPECT_EQ(c.exitCode, result.exitCode) << result.err;
      EXPECT_EQ(c.tree, ListTree(out)) << result.err;
      EXPECT_NE(std::string::npos, result.err.find(c.message)) << result.err;
    }
  }
}

// The real archive of plain and encrypted files, with no password and no terminal to ask on.
TEST(Faults, CorpusArchiveWithoutPasswordKeepsThePlainFiles) {
  const std::string archive = QUZ_SOURCE_DIR "/../shared/corpus/enc_files.quz";
  if (access(archive.c_str(), R_OK) != 0) GTEST_SKIP() << "corpus absent";
  TempFolder work;
  const RunResult result = RunProgram({QUZ_CLI_PATH, "x", archive, "-o", work / "out"}, work.Path());
  EXPECT_EQ(1, result.exitCode) << result.err;
  EXPECT_EQ("a.txt:18;c.txt:18", ListTree(work / "out")) << result.err;
  EXPECT_NE(std::string::npos, result.err.find("No password for the encrypted file b.txt: it is skipped"))
      << result.err;
}

}  // namespace
