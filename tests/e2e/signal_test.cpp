// Signals sent to a real run: SIGINT, SIGTERM and SIGHUP cancel it (255, the file being written removed, a
// "Cancelled" line), and no file ever sits at its full size before its data is written, so that even a run
// killed outright leaves nothing that looks complete.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "pack/archive_writer.h"
#include "process.h"
#include "temp_folder.h"

namespace {

// Large enough that writing it takes a while, small enough for any test machine.
constexpr size_t kBigSize = 32u << 20;

// The size of the file once it exists and holds some data, or -1 when that did not happen within the time. The
// run is stopped before each look and goes on for a moment between looks: on a busy machine it could otherwise
// finish the file between a look and the stop.
long long WaitForPartialFile(const std::string& path, int pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  struct stat info;
  while (std::chrono::steady_clock::now() < deadline) {
    kill(pid, SIGSTOP);
    int status = 0;
    if (waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status)) return -1;
    if (stat(path.c_str(), &info) == 0 && info.st_size > 0) return info.st_size;
    kill(pid, SIGCONT);
    usleep(500);
  }
  return -1;
}

class SignalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ArchiveWriter writer;
    writer.Begin();
    writer.AddFile("small.txt", "done before the signal");
    writer.Add(FileEntry("big.bin", std::string(kBigSize, 'b')));
    writer.End();
    ASSERT_TRUE(writer.Save(archive));
    if (ModuleIsSmallEnough()) {
      ASSERT_TRUE(MakeSelfExtractorFromFile(module, archive));
    }
  }

  // Starts the run, stops it while big.bin is partly written, then sends the signal and lets it go on.
  RunResult InterruptRun(const std::vector<std::string>& argv, int signalNumber, long long* partialSize) {
    StartedProgram program = StartProgram(argv, folder.Path());
    *partialSize = WaitForPartialFile(folder / "out/big.bin", program.pid);
    // A run looks for a cancel only after its first tenth of a second; a stopped run's clock goes on.
    usleep(200000);
    kill(program.pid, signalNumber);
    kill(program.pid, SIGCONT);
    return FinishProgram(program);
  }

  TempFolder folder;
  const std::string archive = folder / "big.quz";
  const std::string module = folder / "setup";
};

TEST_F(SignalTest, CancelSignalsRemoveTheUnfinishedFile) {
  struct Case {
    const char* label;
    int signalNumber;
    bool module;
  };
  const Case cases[] = {
      {"SIGINT, quz x", SIGINT, false},   {"SIGTERM, quz x", SIGTERM, false}, {"SIGHUP, quz x", SIGHUP, false},
      {"SIGTERM, module", SIGTERM, true}, {"SIGHUP, module", SIGHUP, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.module && !ModuleIsSmallEnough()) continue;
    EmptyFolder(folder / "out");
    const std::vector<std::string> argv = c.module ? std::vector<std::string>{module, "-s", "-d" + (folder / "out")}
                                                   : std::vector<std::string>{QUZ_CLI_PATH, "x", archive, "-o",
                                                                              folder / "out"};
    long long partial = 0;
    const RunResult result = InterruptRun(argv, c.signalNumber, &partial);
    ASSERT_GT(partial, 0) << "the run ended before it could be stopped";
    EXPECT_LT(partial, static_cast<long long>(kBigSize)) << "the file was at its full size before its data";
    EXPECT_EQ(255, result.exitCode) << result.err;
    EXPECT_NE(std::string::npos, result.err.find("Cancelled")) << result.err;
    EXPECT_EQ("small.txt:22", ListTree(folder / "out"));
  }
}

TEST_F(SignalTest, KilledRunLeavesAFileNoLargerThanItsData) {
  long long partial = 0;
  const RunResult result = InterruptRun({QUZ_CLI_PATH, "x", archive, "-o", folder / "out"}, SIGKILL, &partial);
  ASSERT_GT(partial, 0) << "the run ended before it could be stopped";
  EXPECT_EQ(-1, result.exitCode);
  struct stat info;
  ASSERT_EQ(0, stat((folder / "out/big.bin").c_str(), &info));
  EXPECT_EQ(partial, info.st_size);
  EXPECT_LT(info.st_size, static_cast<long long>(kBigSize));
}

}  // namespace
