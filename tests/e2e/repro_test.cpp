// Archives that once showed a fault, kept beside the corpus: each must pass `quz t` and extract through the
// module with exactly its file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "crypt/crc32.h"
#include "process.h"
#include "temp_folder.h"

namespace {

const std::string kRepro = QUZ_SOURCE_DIR "/../shared/repro";

struct ReproCase {
  const char* archive;
  const char* file;
  uint64_t size;
  uint32_t crc;
};

const ReproCase kCases[] = {
    // The fast LZ loop once overwrote data not yet written out after the window wrapped.
    {"lz_window_20mb.quz", "slice20.txt", 20000000, 0xfe0899dcu},
};

bool FileCrc(const std::string& path, uint64_t& size, uint32_t& crc) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<char> buffer(1 << 20);
  crc = 0xFFFFFFFFu;
  size = 0;
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    crc = Crc32Update(crc, buffer.data(), static_cast<uint32_t>(in.gcount()));
    size += static_cast<uint64_t>(in.gcount());
  }
  crc = ~crc;
  return true;
}

TEST(Repro, EachArchiveTestsCleanAndExtractsExactly) {
  for (const ReproCase& c : kCases) {
    SCOPED_TRACE(c.archive);
    const std::string archive = kRepro + "/" + c.archive;
    struct stat st;
    if (stat(archive.c_str(), &st) != 0) {
      GTEST_SKIP() << "repro archives absent";
    }
    TempFolder folder;
    EXPECT_EQ(RunProgram({QUZ_CLI_PATH, "t", archive}, folder.Path()).exitCode, 0);

    ASSERT_TRUE(ModuleIsSmallEnough());
    const std::string module = folder / "setup";
    ASSERT_TRUE(MakeSelfExtractorFromFile(module, archive));
    const std::string out = folder / "out";
    EXPECT_EQ(RunProgram({module, "-s", "-d" + out}, folder.Path()).exitCode, 0);
    uint64_t size = 0;
    uint32_t crc = 0;
    ASSERT_TRUE(FileCrc(out + "/" + c.file, size, crc));
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(crc, c.crc);
  }
}

}  // namespace
