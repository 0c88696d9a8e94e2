// `quz a` round trips: every archive it writes, with every combination of switches that matters, passes
// `quz t`, extracts bit-exactly with `quz x`, and with the module once `quz s` has made a self-extractor of it.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "filter_inputs.h"
#include "process.h"
#include "temp_folder.h"

namespace {

// An x86 executable of the system, a megabyte or so (empty where there is none).
const char* const kSystemExecutable = "/usr/bin/bash";

// The generator is seeded explicitly and std::mt19937 has a fixed sequence, so equal arguments
// give equal data on every run. With words set, each draw picks one of the seven pieces and gives
// text that compresses well; without it, each draw adds one byte that does not compress. A shorter
// result is a prefix of a longer one made with the same seed and mode.
std::string RandomText(size_t size, uint32_t seed, bool words) {
  static const char* const kWords[] = {"setup ", "files ", "the ", "window ", "Install\n", "of ", "module "};
  std::mt19937 random(seed);
  std::string out;
  while (out.size() < size) {
    if (words) {
      out += kWords[random() % 7];
    } else {
      // The cast keeps only the low eight bits of each 32-bit draw, so zero bytes and bytes above
      // 127 occur as well.
      out += static_cast<char>(random());
    }
  }
  // Pieces are appended whole, so text can run up to 7 bytes past size (the longest piece has 8);
  // the cut makes file sizes exact. Single bytes reach size exactly.
  out.resize(size);
  return out;
}

// A tree with the inputs the packer must get right: empty and one-byte files, incompressible and repetitive
// data, text, executables (this build's quz and one of the system's, which the x86 filter packs), samples in
// interleaved channels (which the delta filter packs), data larger than the window with matches across it,
// many small files, an empty folder, a non-ASCII name, and permission bits.
void MakeTree(const std::string& root, bool large) {
  mkdir(root.c_str(), 0755);
  // mkdir makes one level at a time, so "/docs" has to stand before "/docs/empty" in the list.
  for (const char* folder : {"/docs", "/docs/empty", "/bin", "/many", "/Ünïcödé"}) mkdir((root + folder).c_str(), 0755);
  WriteWholeFile(root + "/empty.txt", "");
  WriteWholeFile(root + "/one.bin", "x");
  WriteWholeFile(root + "/random.bin", RandomText(150000, 1, false));
  WriteWholeFile(root + "/zeros.bin", std::string(200000, '\0'));
  WriteWholeFile(root + "/docs/readme.txt", RandomText(300000, 2, true));
  WriteWholeFile(root + "/Ünïcödé/名前.txt", "wide name\n");
  std::string program = ReadWholeFile(QUZ_CLI_PATH);
  WriteWholeFile(root + "/bin/tool", program);
  // The round trip looks for exactly these bits on the extracted file, so a change here needs the
  // same change there.
  chmod((root + "/bin/tool").c_str(), 0750);
  WriteWholeFile(root + "/bin/system-shell", ReadWholeFile(kSystemExecutable));
  const std::vector<uint8_t> samples = InterleavedWaves(300000, 4, 9);
  WriteWholeFile(root + "/docs/samples.raw", std::string(samples.begin(), samples.end()));
  for (int i = 0; i < 40; i++) {
    // Sizes run from 50 to 557 bytes, but there are only three seeds, so many files share their
    // beginnings: f0 (50 bytes) and f3 (89 bytes) both use seed 100, and f0 is a prefix of f3.
    // That gives solid archives matches from one file to another.
    WriteWholeFile(root + "/many/f" + std::to_string(i) + ".txt", RandomText(50 + i * 13, 100 + i % 3, true));
  }
  if (large) {
    // 4.5 MiB: the second copy of the random part lies 2.5 MiB back, the first bytes leave the window.
    const std::string unit = RandomText(2 << 20, 3, false);
    // The same string is used at both ends, so the repeat is exact: 2 MiB, then 0.5 MiB of text,
    // then the 2 MiB again. Random bytes hold next to nothing else to match, which leaves that
    // distant copy as the one large saving.
    WriteWholeFile(root + "/large.bin", unit + RandomText(1 << 19, 4, true) + unit);
  }
}

// A case's label as a test name: letters and digits kept, everything else "_".
std::string TestName(const char* label) {
  // "PPM order 8, solid" becomes "PPM_order_8__solid". GoogleTest wants parameter names that are
  // unique within a suite, so two labels must differ in more than their punctuation. The cast is
  // needed because isalnum is undefined for negative char values.
  std::string name;
  for (const char* p = label; *p != 0; ++p) name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

// One row of the round trip. The switches go between "a" and the archive's name, and the password
// has to be the one inside them without its prefix: "-hpKey2" goes with "Key2".
struct PackCase {
  const char* label;
  std::vector<std::string> switches;
  std::string password;  // for extraction
  // Adds large.bin to the tree and has its contents compared after extraction.
  bool large;
  std::string firstVolume;  // the file to extract from; empty: the archive named
};

class PackRoundTrip : public ::testing::TestWithParam<PackCase> {};

// ListTree compares the trees by their listings, which give names and sizes; contents are compared
// separately for the files that exercise a filter, the text coder or the window. A new kind of
// input in MakeTree therefore needs its own ReadWholeFile comparison to be checked byte for byte
// here.
TEST_P(PackRoundTrip, ExtractsExactlyWhatWasPacked) {
  const PackCase& c = GetParam();
  TempFolder folder;
  MakeTree(folder / "in", c.large);
  std::vector<std::string> argv = {QUZ_CLI_PATH, "a"};
  argv.insert(argv.end(), c.switches.begin(), c.switches.end());
  argv.insert(argv.end(), {"set.quz", "in"});
  const RunResult packed = RunProgram(argv, folder.Path());
  ASSERT_EQ(packed.exitCode, 0) << packed.err;
  const std::string archive = c.firstVolume.empty() ? "set.quz" : c.firstVolume;
  // Extraction takes "-p" even where packing used "-hp", so one form serves both kinds of
  // encryption. An empty string means that no password argument is passed at all.
  const std::string password = c.password.empty() ? "" : "-p" + c.password;

  std::vector<std::string> test = {QUZ_CLI_PATH, "t"};
  if (!password.empty()) test.push_back(password);
  test.push_back(archive);
  const RunResult tested = RunProgram(test, folder.Path());
  EXPECT_EQ(tested.exitCode, 0) << tested.err;

  const std::string expected = ListTree(folder / "in");
  std::vector<std::string> extract = {QUZ_CLI_PATH, "x"};
  if (!password.empty()) extract.push_back(password);
  extract.insert(extract.end(), {archive, "-o", folder / "out"});
  const RunResult extracted = RunProgram(extract, folder.Path());
  EXPECT_EQ(extracted.exitCode, 0) << extracted.err;
  // The entries are stored under "in", so they land in out/in and not directly in out.
  EXPECT_EQ(ListTree(folder / "out/in"), expected);
  EXPECT_EQ(ReadWholeFile(folder / "out/in/bin/tool"), ReadWholeFile(folder / "in/bin/tool"));
  EXPECT_EQ(ReadWholeFile(folder / "out/in/docs/readme.txt"), ReadWholeFile(folder / "in/docs/readme.txt"));
  EXPECT_EQ(ReadWholeFile(folder / "out/in/bin/system-shell"), ReadWholeFile(kSystemExecutable));
  EXPECT_EQ(ReadWholeFile(folder / "out/in/docs/samples.raw"), ReadWholeFile(folder / "in/docs/samples.raw"));
  if (c.large) {
    EXPECT_EQ(ReadWholeFile(folder / "out/in/large.bin"), ReadWholeFile(folder / "in/large.bin"));
  }
  struct stat info {};
  ASSERT_EQ(stat((folder / "out/in/bin/tool").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0750u);

  // Volume sets stop here, because a self-extractor made of one has rules for its name that are
  // tested separately below. The old-named set gives "set.quz" as its first volume although that
  // is also the default: being non-empty is what ends the test at this point.
  if (!ModuleIsSmallEnough() || !c.firstVolume.empty()) return;
  const RunResult made = RunProgram({QUZ_CLI_PATH, "s", "setup", "set.quz"}, folder.Path());
  ASSERT_EQ(made.exitCode, 0) << made.err;
  std::vector<std::string> run = {folder / "setup", "-s", "-d" + folder / "module"};
  // Position 0 is the program itself, so the password goes in as its first argument, ahead of
  // "-s".
  if (!password.empty()) run.insert(run.begin() + 1, password);
  const RunResult installed = RunProgram(run, folder.Path());
  EXPECT_EQ(installed.exitCode, 0) << installed.err;
  EXPECT_EQ(ListTree(folder / "module/in"), expected);
  EXPECT_EQ(ReadWholeFile(folder / "module/in/bin/system-shell"), ReadWholeFile(kSystemExecutable));
  EXPECT_EQ(ReadWholeFile(folder / "module/in/docs/samples.raw"), ReadWholeFile(folder / "in/docs/samples.raw"));
}

// Both spellings of a switch with a value are covered, "-v", "120k" and "-v120k". Arguments are
// passed as a list without shell quoting, so "-pKey 1" is one argument whose password holds a
// space.
INSTANTIATE_TEST_SUITE_P(
    Switches, PackRoundTrip,
    ::testing::Values(PackCase{"stored", {"-m0"}, "", false, ""},
                      PackCase{"fastest", {"-m1"}, "", false, ""},
                      PackCase{"default, past the window", {}, "", true, ""},
                      PackCase{"best", {"-m5"}, "", false, ""},
                      PackCase{"solid", {"-s", "-m4"}, "", false, ""},
                      PackCase{"solid best, past the window", {"-s", "-m5"}, "", true, ""},
                      PackCase{"encrypted data", {"-pKey 1"}, "Key 1", false, ""},
                      PackCase{"encrypted headers, solid", {"-hpKey2", "-s"}, "Key2", false, ""},
                      PackCase{"volumes", {"-v", "120k", "-s"}, "", false, "set.part1.quz"},
                      PackCase{"old-named encrypted volumes", {"-v120k", "-vo", "-hpK"}, "K", false, "set.quz"},
                      PackCase{"PPM order 8, solid", {"-s", "-m5", "-mc8:16m"}, "", false, ""},
                      PackCase{"PPM for text at a low level, encrypted", {"-m2", "-mc", "-pKey 4"}, "Key 4", false, ""},
                      PackCase{"PPM for every file", {"-mc+4:2m"}, "", false, ""},
                      PackCase{"PPM solid, past the window", {"-mc+6:1", "-s"}, "", true, ""},
                      PackCase{"PPM in encrypted volumes", {"-mc+", "-s", "-v", "120k", "-hpK5"}, "K5", false,
                               "set.part1.quz"},
                      PackCase{"one thread, past the window", {"-mt1"}, "", true, ""},
                      PackCase{"seven threads, solid best, past the window", {"-mt7", "-s", "-m5"}, "", true, ""}),
    [](const ::testing::TestParamInfo<PackCase>& info) { return TestName(info.param.label); });

struct RefusalCase {
  const char* label;
  std::vector<std::string> argv;  // after "quz a"
  int exitCode;
  // Looked for anywhere in the error output, so a characteristic part of the message is enough.
  const char* message;
};

class PackRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(PackRefusal, ReportsAndLeavesNoArchive) {
  const RefusalCase& c = GetParam();
  TempFolder folder;
  WriteWholeFile(folder / "file.txt", "data\n");
  WriteWholeFile(folder / "existing.quz", "keep me");
  std::vector<std::string> argv = {QUZ_CLI_PATH, "a"};
  argv.insert(argv.end(), c.argv.begin(), c.argv.end());
  const RunResult result = RunProgram(argv, folder.Path());
  EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
  EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  EXPECT_EQ(ReadWholeFile(folder / "existing.quz"), "keep me");
  // ReadWholeFile gives "<missing>" for a file that does not exist, so this also fails for an
  // empty archive left behind.
  EXPECT_EQ(ReadWholeFile(folder / "new.quz"), "<missing>");
}

// A missing input ends with 2 here because it is the only one and nothing is left to pack; beside
// inputs that can be packed, the same problem ends with 1. The two path cases also check that the
// message shows the path as it was typed, with its "../" or leading "/".
INSTANTIATE_TEST_SUITE_P(
    Inputs, PackRefusal,
    ::testing::Values(RefusalCase{"existing archive", {"existing.quz", "file.txt"}, 2, "exists"},
                      RefusalCase{"parent name not found", {"new.quz", "../no-such-input"}, 2,
                                  "../no-such-input: not found"},
                      RefusalCase{"absolute name not found", {"new.quz", "/no-such-input"}, 2,
                                  "/no-such-input: not found"},
                      RefusalCase{"missing input", {"new.quz", "nothing-here"}, 2, "nothing to pack"},
                      RefusalCase{"unknown switch", {"-q", "new.quz", "file.txt"}, 2, "unknown switch"},
                      RefusalCase{"PPM order not codable", {"-mc17", "new.quz", "file.txt"}, 2, "PPM wants"},
                      RefusalCase{"PPM memory too large", {"-mc6:257m", "new.quz", "file.txt"}, 2, "PPM wants"},
                      RefusalCase{"PPM memory below a MiB", {"-mc:512k", "new.quz", "file.txt"}, 2, "PPM wants"},
                      RefusalCase{"PPM switch with junk", {"-mc-6", "new.quz", "file.txt"}, 2, "PPM wants"},
                      RefusalCase{"no threads", {"-mt0", "new.quz", "file.txt"}, 2, "-mt wants a number"},
                      RefusalCase{"threads not a number", {"-mtx", "new.quz", "file.txt"}, 2, "-mt wants a number"},
                      RefusalCase{"too many threads", {"-mt257", "new.quz", "file.txt"}, 2, "-mt wants a number"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return TestName(info.param.label); });

// The archive's bytes depend on the input and the switches only: any -mt writes the same file.
TEST(PackThreadsSwitch, EveryThreadCountWritesTheSameArchive) {
  TempFolder folder;
  MakeTree(folder / "in", true);
  for (const char* level : {"-m1", "-m3", "-m5"}) {
    // Starts empty for each level, since only archives of the same level are expected to be equal;
    // the "-mt1" run sets it and is then compared with itself.
    std::string first;
    for (const char* threads : {"-mt1", "-mt2", "-mt7", "-mt"}) {
      // set.quz is left from the previous run, and without "-y" an existing archive is refused
      // with exit code 2.
      const RunResult packed = RunProgram({QUZ_CLI_PATH, "a", "-y", "-s", level, threads, "set.quz", "in"}, folder.Path());
      ASSERT_EQ(packed.exitCode, 0) << packed.err;
      const std::string archive = ReadWholeFile(folder / "set.quz");
      if (first.empty()) first = archive;
      // Comparing inside EXPECT_TRUE keeps a failure down to the level and the switch; EXPECT_EQ
      // would print both archives, which are megabytes long.
      EXPECT_TRUE(archive == first) << level << " " << threads;
    }
  }
}

TEST(PackSkips, AnUnreadableFileIsReportedAndTheRestPacked) {
  // A socket cannot be opened for reading, not even by root.
  TempFolder folder;
  mkdir((folder / "in").c_str(), 0755);
  WriteWholeFile(folder / "in/good.txt", "good\n");
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = folder / "in/socket";
  // sun_path is a small fixed array. The strict comparison leaves room for the terminating zero,
  // which the copy below includes through its + 1.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  // Binding is what creates the socket's entry in the folder; no listen or connection is needed.
  // The entry stays after close.
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const RunResult result = RunProgram({QUZ_CLI_PATH, "a", "set.quz", "in"}, folder.Path());
  close(listener);
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_NE(result.err.find("socket"), std::string::npos) << result.err;
  const RunResult extracted = RunProgram({QUZ_CLI_PATH, "x", "set.quz", "-o", folder / "out"}, folder.Path());
  EXPECT_EQ(extracted.exitCode, 0) << extracted.err;
  // The 5 is the size of "good\n". The whole listing is compared, so an entry stored for the
  // socket would fail the test too.
  EXPECT_EQ(ListTree(folder / "out"), "in/;in/good.txt:5");
}

// A self-extractor made of a volume set's first volume finds the next volumes by its own name: quz s warns (and
// ends with 1) when that name leads elsewhere; a self-extractor named after the first volume extracts the set.
TEST(PackSelfExtractor, AVolumeSetsSelfExtractorIsNamedAfterItsFirstVolume) {
  // firstVolume is what `quz s` reads and output is what it writes, both relative to the test
  // folder. exitCode is that of `quz s`, not of the self-extractor.
  struct Case {
    const char* label;
    std::vector<std::string> volumeSwitches;
    std::string firstVolume;
    std::string output;
    int exitCode;
  };
  const Case cases[] = {
      {"new names, after the first volume", {"-v100k"}, "set.part1.quz", "set.part1.exe", 0},
      {"new names, .sfx", {"-v100k"}, "set.part1.quz", "set.part1.sfx", 0},
      {"new names, .run", {"-v100k"}, "set.part1.quz", "set.part1.run", 0},
      {"new names, no extension", {"-v100k"}, "set.part1.quz", "set.part1", 0},
      {"new names, in a folder with digits", {"-v100k"}, "set.part1.quz", "ux.3y/set.part1.run", 1},
      {"new names, without the number", {"-v100k"}, "set.part1.quz", "set.exe", 1},
      {"new names, another name", {"-v100k"}, "set.part1.quz", "setup.part1.exe", 1},
      {"old names, after the first volume", {"-v100k", "-vo"}, "set.quz", "set.exe", 0},
      {"old names, .run", {"-v100k", "-vo"}, "set.quz", "set.run", 0},
      {"old names, another name", {"-v100k", "-vo"}, "set.quz", "setup.exe", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder folder;
    mkdir((folder / "in").c_str(), 0755);
    // Random bytes do not compress, so 250000 of them fill at least three volumes of 100k, and the
    // self-extractor has to find more than one further volume.
    WriteWholeFile(folder / "in/random.bin", RandomText(250000, 5, false));
    std::vector<std::string> pack = {QUZ_CLI_PATH, "a", "-m1"};
    pack.insert(pack.end(), c.volumeSwitches.begin(), c.volumeSwitches.end());
    pack.insert(pack.end(), {"set.quz", "in"});
    ASSERT_EQ(RunProgram(pack, folder.Path()).exitCode, 0);
    // Made for every row, though only one writes into it, so that a missing folder is not what
    // makes that row fail.
    mkdir((folder / "ux.3y").c_str(), 0755);
    const RunResult made = RunProgram({QUZ_CLI_PATH, "s", c.output, c.firstVolume}, folder.Path());
    EXPECT_EQ(made.exitCode, c.exitCode) << made.err;
    // Ties the two together in both directions: a warning without exit code 1 fails, and so does
    // exit code 1 without a warning.
    EXPECT_EQ(made.err.find("warning") != std::string::npos, c.exitCode != 0) << made.err;
    // The name the warning gives is the one the self-extractor looks for: in its own folder, never another.
    if (c.exitCode != 0) {
      // "ux.4y" would show up if the digit in the folder's name were counted up instead of the
      // volume number in the file's name.
      EXPECT_EQ(made.err.find("ux.4y"), std::string::npos) << made.err;
    }
    if (c.exitCode != 0 || !ModuleIsSmallEnough()) continue;
    // The self-extractor stands in for the first volume and lies beside the others in the test
    // folder, where it looks for them.
    const RunResult installed = RunProgram({folder / c.output, "-s", "-d" + folder / "module"}, folder.Path());
    EXPECT_EQ(installed.exitCode, 0) << installed.err;
    EXPECT_EQ(ReadWholeFile(folder / "module/in/random.bin"), ReadWholeFile(folder / "in/random.bin"));
  }
}

}  // namespace

namespace {

TEST(PackPassword, AnEmptyPasswordIsAskedTwiceOnTheTerminal) {
  TempFolder folder;
  WriteWholeFile(folder / "file.txt", "secret data\n");
  // Each pair is a prompt and the line typed in reply. The two replies differ here, so the run
  // must end with 2 and leave no archive.
  const RunResult differing = RunOnTerminal({QUZ_CLI_PATH, "a", "-p", "bad.quz", "file.txt"}, folder.Path(),
                                            {{"Password: ", "one\n"}, {"Password again: ", "two\n"}});
  EXPECT_EQ(differing.exitCode, 2);
  EXPECT_NE(differing.out.find("differ"), std::string::npos) << differing.out;
  EXPECT_EQ(ReadWholeFile(folder / "bad.quz"), "<missing>");

  const RunResult packed = RunOnTerminal({QUZ_CLI_PATH, "a", "-p", "set.quz", "file.txt"}, folder.Path(),
                                         {{"Password: ", "typed pw\n"}, {"Password again: ", "typed pw\n"}});
  ASSERT_EQ(packed.exitCode, 0) << packed.out;
  // The output is what the terminal showed, so the typed text would be in it if echo had been left
  // on.
  EXPECT_EQ(packed.out.find("typed pw"), std::string::npos) << "the password was echoed";
  // Extracting with the same password given on the command line shows that the typed one was taken
  // without its line end and with its space.
  const RunResult extracted =
      RunProgram({QUZ_CLI_PATH, "x", "-ptyped pw", "set.quz", "-o", folder / "out"}, folder.Path());
  EXPECT_EQ(extracted.exitCode, 0) << extracted.err;
  EXPECT_EQ(ReadWholeFile(folder / "out/file.txt"), "secret data\n");
}

}  // namespace
