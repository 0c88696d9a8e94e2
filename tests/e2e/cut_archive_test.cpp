// Archives that are not whole: a download cut at a block boundary (single archives and volume sets), files that
// are no archive at all, an entry holding less data than its size, and headers whose sizes no packer writes.
// Every program that reads an archive runs on each (quz t, quz x, the module's --check and its installation): none
// may report success, each says why, and an installer runs no program after the damage.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pack/archive_writer.h"
#include "process.h"
#include "temp_folder.h"

namespace {

constexpr char kUnexpectedEnd[] = "Unexpected end of archive";
// The script of every installer here: a program the installer runs only after a good extraction.
constexpr char kScript[] = "Setup=touch setup-ran\n";

enum class Reader { QuzTest, QuzExtract, ModuleCheck, ModuleInstall, ModuleUnchecked };

struct ReaderRun {
  Reader reader;
  const char* label;
  bool writes;         // extracts into the destination
  bool writesDamaged;  // extracts what it can of a damaged archive (the module checks it whole first)
};

const ReaderRun kReaders[] = {
    {Reader::QuzTest, "quz t", false, false},
    {Reader::QuzExtract, "quz x", true, true},
    {Reader::ModuleCheck, "module --check", false, false},
    {Reader::ModuleInstall, "module -s", true, false},
    {Reader::ModuleUnchecked, "module -s --nocheck", true, true},
};

// Runs one reader on the archive (its first volume for a set). The module is the first volume appended to the
// module, named after it so that it finds the next volumes beside it.
RunResult RunReader(const ReaderRun& run, const TempFolder& work, const std::string& archiveName,
                    const std::vector<uint8_t>& archive, const std::string& out) {
  const std::string archivePath = work / archiveName;
  switch (run.reader) {
    case Reader::QuzTest:
      return RunProgram({QUZ_CLI_PATH, "t", archivePath}, work.Path());
    case Reader::QuzExtract:
      return RunProgram({QUZ_CLI_PATH, "x", archivePath, "-o", out}, work.Path());
    case Reader::ModuleCheck:
    case Reader::ModuleInstall:
    case Reader::ModuleUnchecked: {
      std::string module = archivePath.substr(0, archivePath.rfind('.')) + ".exe";
      if (!MakeSelfExtractor(module, archive)) return RunResult();
      if (run.reader == Reader::ModuleCheck) return RunProgram({module, "--check"}, work.Path());
      if (run.reader == Reader::ModuleUnchecked) return RunProgram({module, "-s", "--nocheck", "-d", out}, work.Path());
      return RunProgram({module, "-s", "-d", out}, work.Path());
    }
  }
  return RunResult();
}

bool ModuleUsable(const ReaderRun& run) {
  return run.reader == Reader::QuzTest || run.reader == Reader::QuzExtract || ModuleIsSmallEnough();
}

std::vector<uint8_t> Prefix(const std::vector<uint8_t>& bytes, size_t size) {
  return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
}

bool SaveBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  return WriteWholeFile(path, std::string(bytes.begin(), bytes.end()));
}

// A cut archive through one reader: "Unexpected end of archive", 1, no "no errors", the files that came whole
// before the cut kept by the readers that extract a damaged archive, and nothing installed by the module.
void ExpectCutReported(const ReaderRun& run, const std::vector<uint8_t>& archive, const std::string& tree) {
  TempFolder work;
  ASSERT_TRUE(SaveBytes(work / "app.quz", archive));
  const RunResult result = RunReader(run, work, "app.quz", archive, work / "out");
  EXPECT_EQ(1, result.exitCode) << result.out << result.err;
  EXPECT_NE(std::string::npos, result.err.find(kUnexpectedEnd)) << result.err;
  EXPECT_EQ(std::string::npos, result.err.find("corrupt")) << result.err;
  EXPECT_EQ(std::string::npos, result.out.find("no errors")) << result.out;
  EXPECT_EQ(run.writesDamaged ? tree : "", ListTree(work / "out"));
  // A cut before the first entry shows no entries either: the installer still finds it incomplete.
  if (run.reader == Reader::ModuleInstall) {
    EXPECT_NE(std::string::npos, result.err.find("nothing was installed")) << result.err;
    EXPECT_FALSE(std::filesystem::exists(work / "out"));
  }
}

// A cut at every block boundary of an installer: after the archive header, the script, a folder, each file. Only
// the whole archive (its end block read) succeeds and runs Setup; every cut says "Unexpected end of archive", ends
// with 1, keeps the files that came whole before the cut, and runs nothing.
TEST(CutArchives, EveryBlockBoundaryOfAnArchiveIsAnUnexpectedEnd) {
  ArchiveWriter writer;
  writer.Begin();
  struct Cut {
    size_t size;
    const char* tree;  // what the extracting readers leave, without Setup's file
  };
  std::vector<Cut> cuts = {{writer.bytes.size(), ""}};
  writer.AddComment(kScript);
  cuts.push_back({writer.bytes.size(), ""});
  writer.AddFolder("docs");
  cuts.push_back({writer.bytes.size(), "docs/"});
  writer.AddFile("docs\\readme.txt", "read me first");
  cuts.push_back({writer.bytes.size(), "docs/;docs/readme.txt:13"});
  writer.AddFile("app.bin", std::string(5000, 'a'));
  cuts.push_back({writer.bytes.size(), "app.bin:5000;docs/;docs/readme.txt:13"});
  writer.AddFile("last.txt", "z");
  cuts.push_back({writer.bytes.size(), "app.bin:5000;docs/;docs/readme.txt:13;last.txt:1"});
  writer.End();

  for (const ReaderRun& run : kReaders) {
    if (!ModuleUsable(run)) continue;
    for (const Cut& cut : cuts) {
      SCOPED_TRACE(std::string(run.label) + ", cut at " + std::to_string(cut.size));
      ExpectCutReported(run, Prefix(writer.bytes, cut.size), cut.tree);
    }
    SCOPED_TRACE(std::string(run.label) + ", the whole archive");
    TempFolder work;
    ASSERT_TRUE(SaveBytes(work / "app.quz", writer.bytes));
    const RunResult result = RunReader(run, work, "app.quz", writer.bytes, work / "out");
    EXPECT_EQ(0, result.exitCode) << result.out << result.err;
    const bool module = run.reader == Reader::ModuleInstall || run.reader == Reader::ModuleUnchecked;
    const std::string setupFile = module ? ";setup-ran:0" : "";
    EXPECT_EQ(run.writes ? cuts.back().tree + setupFile : "", ListTree(work / "out"));
  }
}

// A cut inside a block's header rather than at its start: the file ends inside the end block, inside an entry's
// fixed fields or inside its name. It is the same unexpected end, not a corrupt header.
TEST(CutArchives, CutInsideAHeaderIsAnUnexpectedEnd) {
  ArchiveWriter writer;
  writer.Begin();
  writer.AddComment(kScript);
  writer.AddFile("first.txt", "first");
  const size_t lastStart = writer.bytes.size();
  writer.AddFile("last.txt", "z");
  const size_t endStart = writer.bytes.size();
  writer.End();
  ASSERT_EQ(endStart + kBlockHeadSize, writer.bytes.size());
  struct InsideCut {
    const char* label;
    size_t size;
    const char* tree;  // what the extracting readers leave
  };
  const InsideCut cuts[] = {
      {"one byte of the end block", endStart + 1, "first.txt:5;last.txt:1"},
      {"the end block but its last byte", writer.bytes.size() - 1, "first.txt:5;last.txt:1"},
      {"the last entry's block head", lastStart + 3, "first.txt:5"},
      {"the last entry's fields", lastStart + 20, "first.txt:5"},
      {"the last entry's name", lastStart + 35, "first.txt:5"},
  };
  for (const ReaderRun& run : kReaders) {
    if (!ModuleUsable(run)) continue;
    for (const InsideCut& cut : cuts) {
      SCOPED_TRACE(std::string(run.label) + ", cut inside " + cut.label);
      ExpectCutReported(run, Prefix(writer.bytes, cut.size), cut.tree);
    }
  }
}

// An installer of a script alone is whole: it has no entries to check and runs its Setup (nothing extracted is
// still the warning).
TEST(CutArchives, ScriptAloneIsAWholeInstaller) {
  if (!ModuleIsSmallEnough()) GTEST_SKIP() << "the module is too large to find its archive (a debug build)";
  ArchiveWriter writer;
  writer.Begin();
  writer.AddComment(kScript);
  writer.End();
  TempFolder work;
  const RunResult result = RunReader(kReaders[3], work, "app.quz", writer.bytes, work / "out");
  EXPECT_EQ(1, result.exitCode) << result.out << result.err;
  EXPECT_EQ(std::string::npos, result.err.find("nothing was installed")) << result.err;
  // The warning's run is no success on its result line either.
  EXPECT_NE(std::string::npos, result.out.find("Extracted 0 files, 0 bytes into " + (work / "out") + "\n"))
      << result.out;
  EXPECT_EQ("setup-ran:0", ListTree(work / "out"));
}

// A set of three volumes holding one file split over them. A volume may end without its end block only right
// after a part that goes on in the next volume (the part's own flag says so); any other cut is reported.
TEST(CutArchives, VolumeSetCutAtABoundary) {
  const std::vector<ArchiveWriter> set =
      VolumeSetWriters(FileEntry("split.bin", std::string(3000, 'v')), {1000, 1000}, true);
  ASSERT_EQ(3u, set.size());
  const size_t afterHeader = kMarkerSize + kArchiveHeadSize;
  struct VolumeCut {
    const char* label;
    size_t volume;
    size_t size;  // the volume's first bytes kept
    int exitCode;
    const char* message;  // on stderr; "" for none
    const char* tree;     // what the extracting readers leave
  };
  const VolumeCut cuts[] = {
      {"last volume without its end block", 2, set[2].lastBlockStart, 1, kUnexpectedEnd, "split.bin:3000"},
      // The continuation is missing as well: the file cannot come out whole.
      {"last volume cut after its archive header", 2, afterHeader, 3, kUnexpectedEnd, ""},
      {"middle volume without its end block after a continued part", 1, set[1].lastBlockStart, 0, "",
       "split.bin:3000"},
      {"middle volume cut after its archive header", 1, afterHeader, 3, kUnexpectedEnd, ""},
  };
  for (const ReaderRun& run : kReaders) {
    if (!ModuleUsable(run)) continue;
    for (const VolumeCut& cut : cuts) {
      SCOPED_TRACE(std::string(run.label) + ": " + cut.label);
      TempFolder work;
      for (size_t i = 0; i < set.size(); ++i) {
        const std::vector<uint8_t> bytes = i == cut.volume ? Prefix(set[i].bytes, cut.size) : set[i].bytes;
        ASSERT_TRUE(SaveBytes(work / VolumeName("set", static_cast<int>(i), true), bytes));
      }
      const RunResult result = RunReader(run, work, "set.part1.quz", set[0].bytes, work / "out");
      EXPECT_EQ(cut.exitCode, result.exitCode) << result.out << result.err;
      if (cut.message[0] != 0) {
        EXPECT_NE(std::string::npos, result.err.find(cut.message)) << result.err;
      } else {
        EXPECT_EQ("", result.err);
      }
      const bool writes = cut.exitCode == 0 ? run.writes : run.writesDamaged;
      EXPECT_EQ(writes ? cut.tree : "", ListTree(work / "out"));
    }
  }
}

// An empty file, a few bytes and a text file are no archive: quz t and quz x say so, and end with the code that
// quz l gives them, never with a "no errors".
TEST(CutArchives, FilesThatAreNoArchive) {
  const char* const contents[] = {"", "Quz", "This is a plain text file, not an archive.\n"};
  for (const char* content : contents) {
    TempFolder work;
    const std::string path = work / "file.quz";
    ASSERT_TRUE(WriteWholeFile(path, content));
    const RunResult listed = RunProgram({QUZ_CLI_PATH, "l", path}, work.Path());
    EXPECT_EQ(1, listed.exitCode) << listed.err;
    for (const char* command : {"t", "x"}) {
      SCOPED_TRACE(std::string("quz ") + command + " on \"" + content + "\"");
      std::vector<std::string> argv = {QUZ_CLI_PATH, command, path};
      if (command[0] == 'x') argv.insert(argv.end(), {"-o", work / "out"});
      const RunResult result = RunProgram(argv, work.Path());
      EXPECT_EQ(listed.exitCode, result.exitCode) << result.err;
      EXPECT_NE(std::string::npos, result.err.find("The archive is either in unknown format or damaged"))
          << result.err;
      EXPECT_EQ(std::string::npos, result.out.find("no errors")) << result.out;
    }
  }
}

// Entries whose data is not what their header says. A stored entry that declares 4 GiB and 16 bytes and holds 4
// (their CRC right) is incomplete: corrupt data (3), its file removed, the entries after it still extracted, and
// no total that counts the missing bytes.
TEST(CutArchives, EntryHoldingLessThanItsSize) {
  ArchiveWriter writer;
  writer.Begin();
  writer.AddComment(kScript);
  PackEntry big = FileEntry("big.bin", "tiny");
  big.largeSizes = true;
  big.unpackedSize = (int64_t{1} << 32) + 16;
  writer.Add(big);
  writer.AddFile("after.txt", "after");
  writer.End();
  for (const ReaderRun& run : kReaders) {
    if (!ModuleUsable(run)) continue;
    SCOPED_TRACE(run.label);
    TempFolder work;
    ASSERT_TRUE(SaveBytes(work / "big.quz", writer.bytes));
    const RunResult result = RunReader(run, work, "big.quz", writer.bytes, work / "out");
    EXPECT_EQ(3, result.exitCode) << result.out << result.err;
    EXPECT_NE(std::string::npos, result.err.find("big.bin is incomplete")) << result.err;
    EXPECT_EQ(std::string::npos, result.out.find("4294967")) << result.out;
    EXPECT_EQ(run.writesDamaged ? "after.txt:5" : "", ListTree(work / "out"));
  }
}

// The archive fuzz target's input from real archives whose header sizes do not fit a signed count: it was listed
// with a negative size and summed past the largest count. That header also claims more bytes than the file holds
// after it, so the file ends inside it: an unexpected end, and no size is shown. (A whole header with such sizes is
// a corrupt one.)
TEST(CutArchives, HeaderSizesBeyondASignedCount) {
  // A whole header, its CRC right, whose unpacked size has its top bit set: no packer writes it.
  ArchiveWriter whole;
  whole.Begin();
  PackEntry huge = FileEntry("huge.bin", "data");
  huge.largeSizes = true;
  huge.unpackedTopBit = true;
  whole.Add(huge);
  whole.End();
  struct Input {
    const char* label;
    std::string path;
    int exitCode;
    const char* message;
  };
  TempFolder work;
  ASSERT_TRUE(SaveBytes(work / "huge.quz", whole.bytes));
  const Input inputs[] = {
      {"a whole header", work / "huge.quz", 3, "The file \"huge.bin\" header is corrupt"},
      {"the fuzz finding", QUZ_SOURCE_DIR "/tests/fuzz/findings/archive/sizes_beyond_signed", 1, kUnexpectedEnd},
  };
  for (const Input& input : inputs) {
    ASSERT_EQ(0, access(input.path.c_str(), R_OK));
    for (const char* command : {"l", "t", "x"}) {
      SCOPED_TRACE(std::string(input.label) + ", quz " + command);
      std::vector<std::string> argv = {QUZ_CLI_PATH, command, input.path};
      if (command[0] == 'x') argv.insert(argv.end(), {"-o", work / "out"});
      const RunResult result = RunProgram(argv, work.Path());
      EXPECT_EQ(input.exitCode, result.exitCode) << result.err;
      EXPECT_NE(std::string::npos, result.err.find(input.message)) << result.err;
      EXPECT_EQ(std::string::npos, result.out.find(" -")) << result.out;
      EXPECT_EQ("", ListTree(work / "out"));
    }
  }
}

}  // namespace
