// The stored archives of the corpus (one small entry of unicode_names.quz is compressed), walked the way the
// extraction driver walks them: every name, size and CRC must come out as the other packer wrote it, across
// volumes too.
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <map>
#include <sstream>

#include "archive/volumes.h"
#include "archive_test_util.h"
#include "unpack/lz_decoder.h"
#include "unpack/packed_data_pipe.h"

namespace {

struct Walked {
  std::map<std::string, std::string> entries;  // path -> size, or "/" for a folder
  bool allCrcsGood = true;
  int volumeSwitches = 0;
};

// The name as a POSIX build writes it: the wide name in UTF-8, else the stored bytes as they are (the corpus
// holds ASCII names and one raw UTF-8 name).
std::string PosixName(const EntryHead& head) {
  std::string name = head.nameW[0] != 0 ? Utf16ToUtf8(std::u16string(head.nameW)) : std::string(head.name);
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  return name;
}

// Decodes every file in test mode and checks its CRC, following the set from volume to volume.
Walked Walk(const std::string& path) {
  Walked walked;
  ArchiveReader reader;
  EXPECT_TRUE(reader.Open(path.c_str(), nullptr));
  EXPECT_TRUE(reader.Identify(true));
  PackedDataPipe pipe;
  pipe.commandLetter = 'X';
  pipe.volumeLength = reader.LengthOf();
  LzDecoder decoder(&pipe);
  decoder.AllocateWindow();
  for (;;) {
    int size = reader.ReadBlock();
    if (size == 0) break;
    if (reader.lastType == EndArchiveBlock) {
      if ((reader.endBlock.blockFlags & MoreVolumes) == 0) break;
      EXPECT_TRUE(SwitchVolume(reader, nullptr, 'X'));
      ++walked.volumeSwitches;
      reader.Seek(reader.blockStart, SeekFromStart);
      continue;
    }
    if (reader.lastType != FileBlock) {
      reader.SkipBlock();
      continue;
    }
    EntryHead& head = reader.fileHead;
    const std::string name = PosixName(head);
    if (reader.IsDirectoryEntry()) {
      walked.entries[name + "/"] = "/";
      reader.SkipBlock();
      continue;
    }
    if (head.HasFlag(ContinuedFromPrevious)) {
      reader.SkipBlock();
      continue;
    }
    AttachToEntry(pipe, reader, "");
    pipe.verifyOnly = true;
    pipe.noOutputCrc = false;
    const int64_t unpacked = head.unpackedSize;
    if (head.packingMethod == '0') {
      pipe.CopyStored(unpacked);
    } else {
      decoder.targetSize = unpacked;
      decoder.Run(head.unpackVersion, head.HasFlag(SolidEntry));
    }
    // After a split entry the reader holds the header of the last part, whose CRC is the whole file's.
    if (~pipe.outputCrc != reader.fileHead.dataCrc) walked.allCrcsGood = false;
    walked.entries[name] = std::to_string(pipe.bytesWritten);
    EXPECT_EQ(static_cast<int64_t>(pipe.bytesWritten), unpacked) << name;
    reader.SkipBlock();
  }
  return walked;
}

// The expected entries of the first row of expected.tsv for this archive.
std::map<std::string, std::string> Expected(const std::string& archive) {
  std::ifstream table(CorpusPath("expected.tsv"));
  std::string line;
  std::map<std::string, std::string> entries;
  while (std::getline(table, line)) {
    if (line.rfind(archive + "\t", 0) != 0) continue;
    std::string list = line.substr(line.rfind('\t') + 1);
    std::stringstream items(list);
    std::string item;
    while (std::getline(items, item, ';')) {
      if (!item.empty() && item.back() == '/') {
        entries[item] = "/";
      } else {
        const size_t colon = item.rfind(':');
        entries[item.substr(0, colon)] = item.substr(colon + 1);
      }
    }
    break;
  }
  return entries;
}

class CorpusTest : public ArchiveTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CorpusTest, StoredEntriesMatchTheTable) {
  if (!CorpusPresent()) GTEST_SKIP() << "corpus absent";
  const std::string archive = GetParam();
  const Walked walked = Walk(CorpusPath(archive));
  EXPECT_EQ(walked.entries, Expected(archive));
  EXPECT_TRUE(walked.allCrcsGood);
  EXPECT_EQ(ExitCode(), 0) << Scripted().Joined();
  for (const ScriptedUi::Line& line : Scripted().log) EXPECT_FALSE(line.error) << line.text;
}

INSTANTIATE_TEST_SUITE_P(Stored, CorpusTest,
                         ::testing::Values("basic_stored.quz", "vol_one.part1.quz", "vol_two.part1.quz",
                                           "unicode_names.quz", "lz_normal.quz"));

TEST_F(ArchiveTest, CorpusVolumeSetLogsEachNewVolume) {
  if (!CorpusPresent()) GTEST_SKIP() << "corpus absent";
  Walk(CorpusPath("vol_one.part1.quz"));
  EXPECT_TRUE(Scripted().HasLine("Extracting from vol_one.part2.quz")) << Scripted().Joined();
  EXPECT_TRUE(Scripted().HasLine("Extracting from vol_one.part3.quz")) << Scripted().Joined();
}

}  // namespace
