// Files go into the packer a piece at a time: whatever their size and however the pieces fall, the archive
// holds exactly the bytes read, with their own size and CRC, also when a file grows or shrinks while it is read.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "extract/extractor.h"
#include "pack/archive_packer.h"
#include "pack/archive_writer.h"
#include "pack/input_reader.h"
#include "pack/lz_encoder.h"
#include "platform/error_reporter.h"
#include "scripted_ui.h"
#include "temp_folder.h"

namespace {

constexpr size_t kPiece = InputReader::kPiece;

std::string RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random());
  return out;
}

// Random data in which a run of bytes straddling each piece border repeats one from far earlier: the matches
// that pack it reach across the border.
std::string MatchesAcrossBorders(size_t size) {
  std::string data = RandomBytes(size, 7);
  for (size_t border = kPiece; border + 3000 < size; border += kPiece) {
    std::copy_n(data.begin() + 1000, 6000, data.begin() + static_cast<std::ptrdiff_t>(border - 3000));
  }
  return data;
}

std::string Words(size_t size) {
  static const char* const kWords[] = {"piece ", "border ", "the ", "window ", "packer\n", "of ", "read "};
  std::mt19937 random(3);
  std::string out;
  while (out.size() < size) out += kWords[random() % 7];
  out.resize(size);
  return out;
}

// Everything the reader hands out for a file, piece by piece.
struct Reading {
  std::string bytes;
  std::vector<size_t> pieces;
  bool ok = true;
};

Reading ReadAll(InputReader& reader, const std::string& path, void (*between)(const std::string&) = nullptr) {
  Reading reading;
  if (!reader.Open(path)) {
    reading.ok = false;
    return reading;
  }
  const uint8_t* data = nullptr;
  size_t size = 0;
  while ((reading.ok = reader.Next(data, size)) && size > 0) {
    reading.bytes.append(reinterpret_cast<const char*>(data), size);
    reading.pieces.push_back(size);
    if (between != nullptr && reading.pieces.size() == 1) between(path);
  }
  return reading;
}

TEST(InputReader, HandsOutEveryByteInBoundedPiecesWithItsCrc) {
  struct Case {
    const char* name;
    size_t size;
    size_t pieces;
  };
  const Case cases[] = {
      {"empty", 0, 0}, {"one byte", 1, 1}, {"one whole piece", kPiece, 1}, {"several and a part", 3 * kPiece + 17, 4},
  };
  TempFolder folder;
  InputReader reader;  // one reader for every file, as the packer has
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string content = RandomBytes(c.size, static_cast<uint32_t>(c.size));
    ASSERT_TRUE(WriteWholeFile(folder / "in", content));
    const Reading reading = ReadAll(reader, folder / "in");
    ASSERT_TRUE(reading.ok);
    EXPECT_TRUE(reading.bytes == content);
    EXPECT_EQ(c.pieces, reading.pieces.size());
    for (size_t piece : reading.pieces) EXPECT_LE(piece, kPiece);
    EXPECT_EQ(c.size, reader.BytesRead());
    EXPECT_EQ(Crc32Of(content.data(), content.size()), reader.Crc());
    EXPECT_FALSE(reader.Changed());
  }
  EXPECT_FALSE(reader.Open(folder / "missing"));
}

void Grow(const std::string& path) {
  FILE* file = fopen(path.c_str(), "ab");
  fputs("appended while the file was read", file);
  fclose(file);
}

void ShrinkIntoTheSecondPiece(const std::string& path) { truncate(path.c_str(), static_cast<off_t>(kPiece + 100)); }

void ShrinkBelowWhatWasRead(const std::string& path) { truncate(path.c_str(), 10); }

// The changes made to a 3-piece file after its first piece was read, and the bytes that are then taken.
struct SizeChange {
  const char* name;
  void (*change)(const std::string&);
  size_t expected;
};
const SizeChange kSizeChanges[] = {
    {"grows: read up to its length at opening", Grow, 3 * kPiece},
    {"shrinks: read to its new end", ShrinkIntoTheSecondPiece, kPiece + 100},
    {"shrinks below what was read: the first piece stays", ShrinkBelowWhatWasRead, kPiece},
};

TEST(InputReader, AFileThatChangesSizeIsTakenAsReadAndReportedChanged) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows lets no other writer change a file open for reading";
#endif
  TempFolder folder;
  InputReader reader;
  for (const SizeChange& c : kSizeChanges) {
    SCOPED_TRACE(c.name);
    const std::string content = RandomBytes(3 * kPiece, 11);
    ASSERT_TRUE(WriteWholeFile(folder / "in", content));
    const Reading reading = ReadAll(reader, folder / "in", c.change);
    ASSERT_TRUE(reading.ok);
    EXPECT_EQ(c.expected, reading.bytes.size());
    EXPECT_TRUE(reading.bytes == content.substr(0, c.expected));
    EXPECT_EQ(c.expected, reader.BytesRead());
    EXPECT_EQ(Crc32Of(reading.bytes.data(), reading.bytes.size()), reader.Crc());
    EXPECT_TRUE(reader.Changed());
  }
}

// Packs files of a temporary folder (the packer takes relative names) and extracts the archive again.
class StreamedPacking : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptedUiReset();
    errorReporter.Reset();
    ASSERT_TRUE(getcwd(saved_, sizeof saved_) != nullptr);
    ASSERT_EQ(0, chdir(root_.Path().c_str()));
    std::filesystem::create_directory("in");
    std::filesystem::create_directory("out");
  }
  void TearDown() override { EXPECT_EQ(0, chdir(saved_)); }

  int Pack(const PackOptions& options, PackResult& result) {
    for (const auto& file : std::filesystem::directory_iterator(".")) {
      if (file.path().filename().string().rfind("test.", 0) == 0) std::filesystem::remove(file.path());
    }
    return PackArchive("test.quz", {"in"}, options, result);
  }

  // The exit code of extracting test.quz into a fresh out/.
  int Extract(const char* password = "", const char* archive = "test.quz") {
    std::filesystem::remove_all("out");
    std::filesystem::create_directory("out");
    errorReporter.Reset();
    ExtractOptions options;
    options.patterns.Add("*", nullptr);
    options.archiveNames.Add(archive, nullptr);
    snprintf(options.destination, sizeof options.destination, "out\\");
    snprintf(options.password, sizeof options.password, "%s", password);
    Extractor extractor;
    extractor.ExtractAll(options);
    return errorReporter.exitCode;
  }

  // The archive, or every volume of a set in turn.
  std::string ArchiveBytes() {
    if (std::filesystem::exists("test.quz")) return ReadWholeFile("test.quz");
    std::string all;
    for (int part = 1; std::filesystem::exists("test.part" + std::to_string(part) + ".quz"); part++) {
      all += ReadWholeFile("test.part" + std::to_string(part) + ".quz");
    }
    return all;
  }

  TempFolder root_;
  char saved_[4096] = {};
};

TEST_F(StreamedPacking, FilesOfEverySizeComeBackExactly) {
  const std::string files[][2] = {
      {"empty", ""},
      {"one_byte", "x"},
      {"text_in_one_piece", Words(300000)},
      {"matches_across_piece_borders", MatchesAcrossBorders(2 * kPiece + 5000)},
      {"incompressible_several_pieces", RandomBytes(kPiece + kPiece / 2, 5)},
  };
  for (const auto& file : files) ASSERT_TRUE(WriteWholeFile("in/" + file[0], file[1]));
  for (const int level : {0, 1, 3}) {
    for (const bool solid : {false, true}) {
      for (const bool asPacked : {false, true}) {
        SCOPED_TRACE("level " + std::to_string(level) + (solid ? " solid" : "") + (asPacked ? " as packed" : ""));
        PackOptions options;
        options.level = level;
        options.solid = solid;
        if (asPacked) options.writeAsPackedFrom = 1;
        PackResult result;
        ASSERT_EQ(0, Pack(options, result));
        EXPECT_EQ(0, Extract()) << Scripted().Joined();
        for (const auto& file : files) EXPECT_TRUE(ReadWholeFile("out/in/" + file[0]) == file[1]) << file[0];
      }
    }
  }
}

// Large files go to the archive as they are packed, their headers completed afterwards: the archive is the one
// written when every entry is held until packed, byte for byte, also where a file that does not shrink is taken
// back and stored, and in volume sets, where parts end as volumes fill (a file taken back then deletes the volumes
// it reached); with a password it extracts with it.
TEST_F(StreamedPacking, WrittenAsPackedTheArchiveIsTheOneHeldWhole) {
  const std::string files[][2] = {
      {"a_text", Words(kPiece + 70000)},
      {"b_incompressible", RandomBytes(200000, 6)},
      {"c_small", "below the size written as packed"},
      {"d_matches_across_piece_borders", MatchesAcrossBorders(kPiece + 5000)},
  };
  for (const auto& file : files) ASSERT_TRUE(WriteWholeFile("in/" + file[0], file[1]));
  struct Case {
    int level;
    uint64_t volumeSize;
    const char* password;
    bool headers;
  };
  const Case cases[] = {
      {0, 0, "", false},       {1, 0, "", false},           {3, 0, "", false},         {5, 0, "", false},
      {3, 150000, "", false},  {0, 300000, "", false},      {1, 70001, "", false},     {3, 0, "Key 7", false},
      {3, 0, "Key 7", true},   {3, 150000, "Key 7", false}, {1, 70001, "Key 7", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + " volumes " + std::to_string(c.volumeSize) + " password '" +
                 c.password + (c.headers ? "' headers" : "'"));
    PackOptions options;
    options.level = c.level;
    options.volumeSize = c.volumeSize;
    options.password = c.password;
    options.encryptHeaders = c.headers;
    PackResult result;
    const bool encrypted = c.password[0] != 0;
    if (!encrypted) {
      // Without a password nothing is random: the two ways give the same bytes.
      options.writeAsPackedFrom = UINT64_MAX;
      ASSERT_EQ(0, Pack(options, result));
      const std::string held = ArchiveBytes();
      options.writeAsPackedFrom = 1000;
      ASSERT_EQ(0, Pack(options, result));
      EXPECT_TRUE(ArchiveBytes() == held);
      EXPECT_EQ(held.size(), result.bytesOut);
    } else {
      options.writeAsPackedFrom = 1000;
      ASSERT_EQ(0, Pack(options, result));
      EXPECT_EQ(std::string::npos, ArchiveBytes().find(files[0][1].substr(0, 200)));
    }
    EXPECT_EQ(0, Extract(c.password, c.volumeSize != 0 ? "test.part1.quz" : "test.quz")) << Scripted().Joined();
    for (const auto& file : files) EXPECT_TRUE(ReadWholeFile("out/in/" + file[0]) == file[1]) << file[0];
  }
}

bool CancelAfterTheFirstPiece(uint64_t bytesIn, uint64_t) { return bytesIn < kPiece; }

TEST_F(StreamedPacking, CancelledWhileWrittenAsPackedLeavesNoArchive) {
  ASSERT_TRUE(WriteWholeFile("in/large", Words(3 * kPiece)));
  PackOptions options;
  options.writeAsPackedFrom = 1;
  options.progress = CancelAfterTheFirstPiece;
  PackResult result;
  EXPECT_EQ(255, Pack(options, result));
  EXPECT_FALSE(std::filesystem::exists("test.quz"));
}

TEST_F(StreamedPacking, PiecesPackAsTheWholeFileAtOnce) {
  // The packed stream of a file read in pieces is the one the encoder makes of the whole file in one go.
  const std::string data = MatchesAcrossBorders(2 * kPiece + 5000) + Words(kPiece);
  ASSERT_TRUE(WriteWholeFile("in/data", data));
  PackOptions options;
  PackResult result;
  ASSERT_EQ(0, Pack(options, result));
  const std::vector<uint8_t> whole =
      PackLz(reinterpret_cast<const uint8_t*>(data.data()), data.size(), options.level, true, options.ppm);
  const std::string archive = ArchiveBytes();
  ASSERT_GT(whole.size(), 1000u);
  EXPECT_NE(std::string::npos, archive.find(std::string(whole.begin(), whole.end())));
}

// The change a progress report makes to the file being packed, once, after its first piece.
void (*pendingChange)(const std::string&) = nullptr;

bool ChangeTheFileOnce(uint64_t bytesIn, uint64_t) {
  if (pendingChange != nullptr && bytesIn >= kPiece) {
    pendingChange("in/changing");
    pendingChange = nullptr;
  }
  return true;
}

TEST_F(StreamedPacking, AFileChangingSizeWhileReadIsStoredConsistentlyWithAWarning) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows lets no other writer change a file open for reading";
#endif
  const std::string content = Words(3 * kPiece);
  struct Mode {
    int level;
    bool solid;
    bool asPacked;
    uint64_t volumeSize;
  };
  // In volumes, the parts that end in earlier volumes are written before the file's size is sure: the two ways
  // must still give the same archive.
  const Mode modes[] = {{0, false, false, 0},      {0, true, false, 0},      {0, false, true, 0},
                        {3, false, false, 0},      {3, true, false, 0},      {3, false, true, 0},
                        {0, false, false, 700000}, {0, false, true, 700000}, {3, false, false, 4000},
                        {3, false, true, 4000}};
  std::string heldVolumes;
  // The same times each round, so that two rounds can give the same archive.
  const auto sometime = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  for (const SizeChange& c : kSizeChanges) {
    for (const Mode& mode : modes) {
      SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(mode.level) + (mode.solid ? " solid" : "") +
                   (mode.asPacked ? " as packed" : "") + (mode.volumeSize != 0 ? " in volumes" : ""));
      ASSERT_TRUE(WriteWholeFile("in/changing", content));
      ASSERT_TRUE(WriteWholeFile("in/zz_after", "the file after it"));
      for (const char* name : {"in/changing", "in/zz_after"}) std::filesystem::last_write_time(name, sometime);
      pendingChange = c.change;
      PackOptions options;
      options.level = mode.level;
      options.solid = mode.solid;
      if (mode.asPacked) options.writeAsPackedFrom = 1;
      options.volumeSize = mode.volumeSize;
      options.progress = ChangeTheFileOnce;
      PackResult result;
      EXPECT_EQ(1, Pack(options, result));
      EXPECT_EQ(nullptr, pendingChange);
      EXPECT_EQ(1u, result.changed);
      EXPECT_EQ(0u, result.skipped);
      if (mode.volumeSize != 0 && !mode.asPacked) heldVolumes = ArchiveBytes();
      if (mode.volumeSize != 0 && mode.asPacked) {
        EXPECT_TRUE(ArchiveBytes() == heldVolumes);
      }
      EXPECT_EQ(0, Extract("", mode.volumeSize != 0 ? "test.part1.quz" : "test.quz")) << Scripted().Joined();
      EXPECT_TRUE(ReadWholeFile("out/in/changing") == content.substr(0, c.expected));
      EXPECT_EQ("the file after it", ReadWholeFile("out/in/zz_after"));
    }
  }
}

}  // namespace
