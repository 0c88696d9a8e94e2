// Shared set-up of the archive tests: a fresh folder per test, a clean exit code and UI, and walks of archives.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "extract/error_reporter.h"
#include "pack/archive_writer.h"
#include "scripted_ui.h"

class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptedUiReset();
    errorReporter.Reset();
    // A folder of its own per test, also under wine, where the POSIX temporary-name calls are missing.
    static std::atomic<int> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    std::error_code ignored;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ignored);
    for (;;) {
      const std::filesystem::path candidate =
          base / ("quz-archive-" + std::to_string(stamp) + "-" + std::to_string(counter++));
      if (std::filesystem::create_directory(candidate, ignored)) {
        folder_ = candidate.string();
        break;
      }
    }
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  std::string PathOf(const std::string& name) const { return folder_ + "/" + name; }
  std::string Save(const ArchiveWriter& writer, const std::string& name = "test.quz") const {
    const std::string path = PathOf(name);
    EXPECT_TRUE(writer.Save(path));
    return path;
  }
  int ExitCode() const { return errorReporter.exitCode; }

  // A volume set of one entry in the test's folder (see WriteVolumeSet); the first volume's path.
  std::string SaveVolumeSet(const std::string& base, bool newNumbering, const PackEntry& entry,
                            const std::vector<size_t>& partSizes) const {
    const std::vector<std::string> paths = WriteVolumeSet(PathOf(base), newNumbering, entry, partSizes);
    EXPECT_FALSE(paths.empty());
    return paths.empty() ? std::string() : paths[0];
  }

  std::string folder_;
};

// The corpus of archives made by another packer; tests skip when it is absent.
inline std::string CorpusPath(const std::string& name) { return QUZ_SOURCE_DIR "/../shared/corpus/" + name; }
inline bool CorpusPresent() {
  FILE* file = fopen(CorpusPath("expected.tsv").c_str(), "rb");
  if (file == nullptr) return false;
  fclose(file);
  return true;
}

inline std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }
