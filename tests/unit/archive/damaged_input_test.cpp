// Archives with bytes flipped at random (deterministically): the reader, the comment and the pipe must end
// cleanly on every one of them. Meant to run under the address and undefined-behaviour sanitizers as well.
#include <stdio.h>
#include <string.h>

#include "archive_test_util.h"
#include "unpack/packed_data_pipe.h"

namespace {

// Gives back an empty vector both for a file that can't be opened and for an empty one; the test's
// ASSERT_FALSE on each base catches either.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  uint8_t buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  fclose(file);
  return bytes;
}

// Puts many kinds of block and optional header field into one archive, so that random flips reach
// many parsing paths. The 300 prefix bytes also make the reader search for the archive start.
std::vector<uint8_t> RichArchive() {
  ArchiveWriter writer;
  writer.AddPrefix(std::vector<uint8_t>(300, 'M'));
  writer.Begin();
  writer.AddComment("a comment", true);
  PackEntry entry;
  entry.name = "dir/\xE8\xA1\xA8.txt";
  entry.nameForm = NameForm::CompressedWide;
  entry.wideName = u"dir/\u8868\u3060\u3088.txt";
  entry.data = Bytes("some content of the file");
  entry.extendedTimes = true;
  entry.times[0].present = true;
  entry.times[0].fractionBytes = 3;
  entry.times[1].present = true;
  entry.times[1].dosTime = 0x5A6B6000;
  entry.largeSizes = true;
  writer.Add(entry);
  writer.AddSubBlock("STM", Bytes("stream"), {':', 0, 'x', 0});
  writer.AddOther(0x78, HasAddedSize, Bytes("added"));
  writer.AddFolder("dir");
  writer.End(HasArchiveCrc | HasVolumeIndex, 0x12345678, 3);
  return writer.bytes;
}

// Walks everything the reader offers; returns the number of blocks read.
int WalkAll(const std::string& path) {
  ExtractOptions options;
  strcpy(options.password, "x");
  ArchiveReader reader(&options);
  if (!reader.Open(path.c_str(), nullptr)) return 0;
  if (!reader.Identify(true) || !reader.IsOpen()) return 0;
  GrowArray<char> text;
  GrowArray<WideChar> wide;
  reader.ReadComment(&text, &wide);
  PackedDataPipe pipe;
  int blocks = 0;
  // The cap of 200 bounds the walk even if damaged headers keep yielding blocks.
  for (; blocks < 200 && reader.ReadBlock() != 0; ++blocks) {
    // The cast folds negative sizes into the upper limit: -1 becomes 0xFFFFFFFF and is refused, so
    // a damaged size can't ask for a huge buffer.
    if (reader.lastType == SubBlock && static_cast<uint32_t>(reader.subHead.unpackedSize) < (1u << 20)) {
      GrowArray<uint8_t> data;
      reader.UnpackSubBlock(&data, nullptr);
    } else if (reader.lastType == FileBlock && reader.fileHead.packingMethod == '0') {
      // Reset clears the attached source, so it has to come before Attach when the pipe is reused
      // for the next entry.
      pipe.Reset();
      pipe.packedLeft = reader.fileHead.packedSize;
      pipe.Attach(&reader, nullptr);
      pipe.verifyOnly = true;
      pipe.CopyStored(reader.fileHead.unpackedSize);
    }
    // Reading damaged data can leave the reader closed, and then there is no block left to skip.
    if (!reader.IsOpen()) break;
    reader.SkipBlock();
  }
  return blocks;
}

TEST_F(ArchiveTest, FlippedBytesNeverBreakTheReader) {
  std::vector<std::vector<uint8_t>> bases = {RichArchive()};
  if (CorpusPresent()) {
    for (const char* name : {"basic_stored.quz", "unicode_names.quz", "comment_lz.quz", "vol_one.part2.quz"}) {
      bases.push_back(ReadFile(CorpusPath(name)));
    }
  }
  uint32_t seed = 12345;
  auto next = [&seed]() {
    // A fixed seed repeats the same damage on every run. The sequence runs on across rounds and
    // bases, so a new base or round count shifts all later mutations. The shift drops the low
    // bits, which have short periods in such a generator.
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  const std::string path = PathOf("mutated.quz");
  for (const std::vector<uint8_t>& base : bases) {
    ASSERT_FALSE(base.empty());
    for (int round = 0; round < 150; ++round) {
      std::vector<uint8_t> bytes = base;
      const int flips = 1 + static_cast<int>(next() % 3);
      for (int i = 0; i < flips; ++i) {
        // Most flips go to the headers near the start, where they matter most.
        const size_t limit = round % 2 == 0 ? bytes.size() : (bytes.size() < 400 ? bytes.size() : 400);
        // The right side of a compound assignment is evaluated first in C++17, so the bit is drawn
        // before the position.
        bytes[next() % limit] ^= static_cast<uint8_t>(1u << (next() % 8));
      }
      // Every seventh round also cuts the file to between 0 and size - 1 bytes, so an empty file
      // is possible.
      if (round % 7 == 0) bytes.resize(next() % bytes.size());
      FILE* file = fopen(path.c_str(), "wb");
      ASSERT_NE(file, nullptr);
      if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), file);
      fclose(file);
      ScriptedUiReset();
      errorReporter.Reset();
      // The count is ignored because a damaged archive may yield any number of blocks; coming back
      // at all is the check.
      WalkAll(path);
    }
  }
}

}  // namespace
