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
#include "extract/extract_options.h"
#include "pack/archive_writer.h"
#include "platform/error_reporter.h"
#include "scripted_ui.h"
#include "unpack/packed_data_pipe.h"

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
  // An archive of one entry; without the end block when `withEnd` is false.
  std::string SaveEntry(const PackEntry& entry, bool withEnd = true) const {
    ArchiveWriter writer;
    writer.Begin();
    writer.Add(entry);
    if (withEnd) writer.End();
    return Save(writer);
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

// Opens the archive and finds its marker without reports; a failure names the step and what was reported.
inline ::testing::AssertionResult OpenIdentified(ArchiveReader& reader, const std::string& path) {
  if (!reader.Open(path.c_str(), nullptr)) return ::testing::AssertionFailure() << "cannot open " << path;
  if (!reader.Identify(false)) {
    return ::testing::AssertionFailure() << "no archive in " << path << ": " << Scripted().Joined();
  }
  return ::testing::AssertionSuccess();
}

// OpenIdentified, then the first block is read.
inline ::testing::AssertionResult ReadFirstBlock(ArchiveReader& reader, const std::string& path) {
  ::testing::AssertionResult opened = OpenIdentified(reader, path);
  if (!opened) return opened;
  if (reader.ReadBlock() <= 0) return ::testing::AssertionFailure() << "no first block: " << Scripted().Joined();
  return ::testing::AssertionSuccess();
}

// Stands the pipe on the data of the entry the reader holds, with the counters and CRCs the driver starts from.
inline void AttachToEntry(PackedDataPipe& pipe, ArchiveReader& reader, const char* password) {
  const EntryHead& head = reader.fileHead;
  pipe.continuesInNextVolume = head.HasFlag(ContinuesInNext);
  pipe.volumeAbsent = false;
  pipe.partBytesRead = 0;
  pipe.bytesWritten = 0;
  pipe.outputCrc = 0xFFFFFFFF;
  pipe.partCrc = 0xFFFFFFFF;
  pipe.PrepareDecryption(head.HasFlag(Encrypted) ? head.unpackVersion : 0, password,
                         head.HasFlag(HasSalt) ? head.salt : nullptr, head.unpackVersion >= 36);
  pipe.packedLeft = head.packedSize;
  pipe.Attach(&reader, nullptr);
}

inline std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }
