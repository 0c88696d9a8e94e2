// Shared set-up of the archive tests: a fresh folder per test, a clean exit code and UI, and walks of archives.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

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
    char pattern[] = "/tmp/quz-archive-XXXXXX";
    folder_ = mkdtemp(pattern);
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

  // Writes a volume set holding one entry split into parts of these packed sizes (the last part takes the
  // rest), one part per volume, each volume ending with an end block that announces the next. Returns the
  // first volume's path.
  std::string SaveVolumeSet(const std::string& base, bool newNumbering, const PackEntry& entry,
                            const std::vector<size_t>& partSizes) const {
    const std::vector<PackEntry> parts = SplitEntry(entry, partSizes);
    for (size_t i = 0; i < parts.size(); ++i) {
      ArchiveOptions options;
      options.flags = VolumeSet | (i == 0 ? FirstVolume : 0) | (newNumbering ? NewVolumeNames : 0);
      ArchiveWriter writer;
      writer.Begin(options);
      writer.Add(parts[i]);
      writer.End(i + 1 < parts.size() ? MoreVolumes : 0);
      Save(writer, VolumeName(base, static_cast<int>(i), newNumbering));
    }
    return PathOf(VolumeName(base, 0, newNumbering));
  }

  std::string folder_;
};

// The corpus of archives made by another packer; tests skip when it is absent.
inline std::string CorpusPath(const std::string& name) { return QUZ_SOURCE_DIR "/../shared/corpus/" + name; }
inline bool CorpusPresent() { return access(CorpusPath("expected.tsv").c_str(), R_OK) == 0; }

inline std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }
