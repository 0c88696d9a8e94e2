// The packed-data pipe between the archive and the decoders: reads across volumes, test mode, the CRCs of both
// sides, memory output and input, and decryption in the steps of the stored copy.
#include <string.h>

#include "archive/volumes.h"
#include "archive_test_util.h"
#include "crypt/aes_cbc.h"
#include "crypt/key_derivation.h"
#include "unpack/packed_data_pipe.h"

namespace {

// The same size and seed always give the same bytes, so a chunk that is lost, repeated or
// misplaced shows up in a comparison. Bits 16 to 23 are taken because the low bits of this
// generator repeat quickly.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed = 1) {
  std::vector<uint8_t> data(size);
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    data[i] = static_cast<uint8_t>(seed >> 16);
  }
  return data;
}

class PipeTest : public ArchiveTest {
 protected:
  // Opens the archive and stands on the first file's data, with the pipe set up as the driver does it.
  void Start(const std::string& path) {
    ASSERT_TRUE(reader_.Open(path.c_str(), nullptr));
    ASSERT_TRUE(reader_.Identify(true));
    ASSERT_GT(reader_.FindBlock(FileBlock), 0);
    pipe_.commandLetter = 'X';
    pipe_.volumeLength = reader_.LengthOf();
    // The password is handed over at this moment, so a test has to set password_ before it calls
    // Start.
    AttachToEntry(pipe_, reader_, password_.c_str());
  }
  // ASSERT macros work only in functions returning void, so this overload leaves the checks to the
  // other one and just returns the path.
  std::string Start(const PackEntry& entry) {
    const std::string path = SaveEntry(entry);
    Start(path);
    return path;
  }
  void ToMemory(size_t size) {
    // The 0xCC fill makes bytes that were never written recognisable. The pipe writes through the
    // raw pointer, so output_ must not be resized before the copy is done.
    output_.assign(size, 0xCC);
    pipe_.OutputToMemory(output_.data(), static_cast<uint32_t>(size));
  }
  // The pipe keeps the running CRC without the final inversion, starting from 0xFFFFFFFF, while
  // the header holds the finished value; hence the complement.
  bool CrcMatches() const { return ~pipe_.outputCrc == reader_.fileHead.dataCrc; }

  ArchiveReader reader_;
  PackedDataPipe pipe_;
  std::string password_;
  std::vector<uint8_t> output_;
};

TEST_F(PipeTest, OneReadCrossesTwoVolumeBoundaries) {
  PackEntry entry;
  entry.name = "split.bin";
  entry.data = Pattern(300);
  // The given sizes cover the first two parts and the rest goes into the last: 100 + 120 + 80 =
  // 300.
  Start(SaveVolumeSet("three", true, entry, {100, 120}));
  std::vector<uint8_t> buffer(512);
  // One request for 512 bytes passes both boundaries and returns all 300, not just the 100 of the
  // first part. The next read gives 0 for the end of the data.
  EXPECT_EQ(pipe_.ReadPacked(buffer.data(), 512), 300);
  buffer.resize(300);
  EXPECT_EQ(buffer, entry.data);
  EXPECT_EQ(pipe_.ReadPacked(buffer.data(), 16), 0);
  EXPECT_TRUE(Scripted().HasLine("Extracting from three.part2.quz"));
  EXPECT_TRUE(Scripted().HasLine("Extracting from three.part3.quz"));
  // The last part: its own counters, and the header of the last part governs.
  EXPECT_EQ(pipe_.partBytesRead, 80);
  EXPECT_FALSE(pipe_.continuesInNextVolume);
  EXPECT_STREQ(reader_.narrowName, PathOf("three.part3.quz").c_str());
  // Changing volumes has to refresh this value too, as Start set it from the first part.
  EXPECT_EQ(pipe_.volumeLength, reader_.LengthOf());
  for (const ScriptedUi::Line& line : Scripted().log) EXPECT_FALSE(line.error) << line.text;
}

TEST_F(PipeTest, StoredCopyOverThreeVolumesIsOneStream) {
  PackEntry entry;
  entry.name = "split.bin";
  entry.data = Pattern(200000);
  Start(SaveVolumeSet("big", false, entry, {70000, 65536}));
  ToMemory(200000);
  pipe_.CopyStored(200000);
  EXPECT_EQ(output_, entry.data);
  EXPECT_TRUE(CrcMatches());
  EXPECT_EQ(pipe_.bytesWritten, 200000u);
  EXPECT_TRUE(Scripted().HasLine("Extracting from big.q01"));
}

TEST_F(PipeTest, PackedCrcOfAPartIsCheckedButTheReadGoesOn) {
  PackEntry entry;
  entry.name = "split.bin";
  entry.data = Pattern(300);
  std::vector<PackEntry> parts = SplitEntry(entry, {150});
  // In a part that continues, this field is the CRC of its packed bytes. Flipping one bit spoils
  // that check alone; the CRC of the whole file, in the last part, stays right.
  parts[0].dataCrc ^= 1;
  for (size_t i = 0; i < parts.size(); ++i) {
    ArchiveOptions options;
    options.flags = VolumeSet | NewVolumeNames;
    ArchiveWriter writer;
    writer.Begin(options);
    writer.Add(parts[i]);
    // Only the first end block announces a further volume.
    writer.End(i == 0 ? MoreVolumes : 0);
    Save(writer, VolumeName("bad", static_cast<int>(i), true));
  }
  Start(PathOf("bad.part1.quz"));
  ToMemory(300);
  pipe_.CopyStored(300);
  EXPECT_TRUE(Scripted().HasError("Packed data CRC failed in split.bin")) << Scripted().Joined();
  EXPECT_EQ(output_, entry.data);
  EXPECT_TRUE(CrcMatches());
  // The mismatch is reported but leaves the exit code at 0, because the output still passes the
  // CRC of the whole file.
  EXPECT_EQ(ExitCode(), 0);
}

TEST_F(PipeTest, AbsentNextVolumeEndsTheReadWithAnError) {
  PackEntry entry;
  entry.name = "split.bin";
  entry.data = Pattern(300);
  Start(SaveVolumeSet("gone", true, entry, {100, 100}));
  // The volume is removed only after Start, so the first part opens normally and the failure comes
  // at the boundary.
  ASSERT_EQ(remove(PathOf("gone.part2.quz").c_str()), 0);
  std::vector<uint8_t> buffer(512);
  // The 100 bytes of the first part were readable, yet the call returns -1 and no partial count.
  EXPECT_EQ(pipe_.ReadPacked(buffer.data(), 512), -1);
  EXPECT_TRUE(pipe_.volumeAbsent);
  EXPECT_TRUE(Scripted().HasError("The required volume is absent: " + PathOf("gone.part2.quz")));
  EXPECT_EQ(Scripted().volumeQuestions, 1);
}

struct ModeCase {
  const char* label;
  bool verifyOnly;
  bool noOutputCrc;
};

class PipeModeTest : public PipeTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(PipeModeTest, OutputFileAndCrc) {
  const ModeCase& c = GetParam();
  PackEntry entry;
  entry.name = "file.bin";
  entry.data = Pattern(100000);
  Start(entry);
  const std::string outPath = PathOf("out.bin");
  DiskFile out;
  ASSERT_TRUE(out.Create(outPath.c_str(), nullptr));
  // A null argument keeps the earlier pointer, so the reader attached by Start remains the source.
  pipe_.Attach(nullptr, &out);
  pipe_.verifyOnly = c.verifyOnly;
  pipe_.noOutputCrc = c.noOutputCrc;
  pipe_.CopyStored(100000);
  // In test mode the file stays empty, while bytesWritten below still counts all 100000 bytes.
  EXPECT_EQ(out.LengthOf(), c.verifyOnly ? 0 : 100000);
  out.Close();
  EXPECT_EQ(pipe_.bytesWritten, 100000u);
  if (c.noOutputCrc) {
    // With the CRC switched off the start value is left untouched.
    EXPECT_EQ(pipe_.outputCrc, 0xFFFFFFFFu);
  } else {
    EXPECT_TRUE(CrcMatches());
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, PipeModeTest,
                         ::testing::Values(ModeCase{"Extract", false, false}, ModeCase{"TestMode", true, false},
                                           ModeCase{"NoOutputCrc", true, true}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) {
                           return std::string(info.param.label);
                         });

TEST_F(PipeTest, StoredEntryWritesOnlyItsUnpackedSize) {
  PackEntry entry;
  entry.name = "surplus.bin";
  entry.data = Pattern(70000);
  // The header promises 12 bytes while 70000 are stored. The CRC is given explicitly to cover just
  // those 12.
  entry.unpackedSize = 12;
  entry.crcGiven = true;
  entry.dataCrc = Crc32Of(entry.data.data(), 12);
  Start(entry);
  ToMemory(70000);
  pipe_.CopyStored(12);
  EXPECT_EQ(pipe_.bytesWritten, 12u);
  EXPECT_TRUE(CrcMatches());
  // The copy consumes the surplus packed bytes as well, although it writes only the first 12.
  EXPECT_EQ(pipe_.packedLeft, 0);
  EXPECT_TRUE(std::equal(output_.begin(), output_.begin() + 12, entry.data.begin()));
  // Byte 12 still has its fill value, so nothing was written past the promised size.
  EXPECT_EQ(output_[12], 0xCC);
}

TEST_F(PipeTest, UnknownSizeWritesEverything) {
  PackEntry entry;
  entry.name = "unknown.bin";
  entry.data = Pattern(1000);
  Start(entry);
  ToMemory(1000);
  // A size of -1 means unknown: no limit applies and the copy runs until the packed data is used
  // up.
  pipe_.CopyStored(-1);
  EXPECT_EQ(pipe_.bytesWritten, 1000u);
  EXPECT_EQ(output_, entry.data);
}

TEST_F(PipeTest, EncryptedStoredEntryDecryptsInStepsLikeTheWholeStream) {
  PackEntry entry;
  entry.name = "secret.bin";
  // The size is deliberately no multiple of the 16-byte cipher block: 200003 leaves 3 over, so 13
  // bytes of padding bring it to 200016.
  entry.data = Pattern(200003);
  entry.password = password_ = "step password";
  // A fixed salt lets the test derive the same key on its own further down.
  entry.hasSalt = true;
  memcpy(entry.salt, "\x01\x02\x03\x04\x05\x06\x07\x08", 8);
  entry.unpackVersion = 36;
  Start(entry);
  ASSERT_NE(pipe_.decryptVersion, 0);
  ToMemory(200003);
  pipe_.CopyStored(200003);
  EXPECT_EQ(output_, entry.data);
  EXPECT_TRUE(CrcMatches());

  // The same bytes decrypted in one call.
  std::vector<uint8_t> whole = PackedBytesOf(entry);
  uint8_t key[16];
  uint8_t iv[16];
  DeriveKey(entry.password.c_str(), entry.salt, true, key, iv);
  AesCbcDecryptor decryptor;
  decryptor.Init(1, key, iv);
  // In CBC each block depends on the cipher block before it, so the pipe has to carry that block
  // from one step to the next. Losing it would garble the start of a step and show up against this
  // single call.
  decryptor.DecryptBlocks(whole.data(), static_cast<int>(whole.size()));
  // Drops the padding of the last cipher block before the comparison.
  whole.resize(200003);
  EXPECT_EQ(output_, whole);
}

TEST_F(PipeTest, EncryptedDataWithAWrongPasswordFailsTheCrc) {
  PackEntry entry;
  entry.name = "secret.bin";
  entry.data = Pattern(5000);
  entry.password = "right";
  password_ = "wrong";
  Start(entry);
  ToMemory(5000);
  pipe_.CopyStored(5000);
  // The copy itself runs through with the wrong key; the CRC is what gives the password away.
  EXPECT_FALSE(CrcMatches());
}

TEST_F(PipeTest, ReadsEndWithThePartWithoutContinuation) {
  PackEntry entry;
  entry.name = "a";
  entry.data = Pattern(40);
  Start(entry);
  uint8_t buffer[64];
  // A request for nothing returns 0 without consuming data, so here 0 doesn't mean the end.
  EXPECT_EQ(pipe_.ReadPacked(buffer, 0), 0);
  EXPECT_EQ(pipe_.packedLeft, 40);
  EXPECT_EQ(pipe_.ReadPacked(buffer, 32), 32);
  // Of the 40 bytes 32 are gone, so a short count of 8 comes first and 0 only on the next call.
  EXPECT_EQ(pipe_.ReadPacked(buffer, 32), 8);
  EXPECT_EQ(pipe_.ReadPacked(buffer, 32), 0);
  EXPECT_EQ(pipe_.partBytesRead, 40);
  // Without the continuation flag the part CRC is not kept.
  EXPECT_EQ(pipe_.partCrc, 0xFFFFFFFFu);
  reader_.Close();
  // A closed archive gives -1, which keeps a failure apart from the 0 of a normal end.
  EXPECT_EQ(pipe_.ReadPacked(buffer, 32), -1);
}

TEST_F(PipeTest, MemoryOutputDropsAChunkThatDoesNotFit) {
  uint8_t room[10];
  memset(room, 0xCC, sizeof room);
  pipe_.OutputToMemory(room, sizeof room);
  const uint8_t first[6] = {1, 2, 3, 4, 5, 6};
  const uint8_t second[6] = {7, 8, 9, 10, 11, 12};
  pipe_.WriteUnpacked(first, 6);
  // Only 4 of the 10 bytes are left, so the chunk of 6 is dropped whole instead of being cut. The
  // byte count and the CRC still cover all 12 bytes.
  pipe_.WriteUnpacked(second, 6);
  EXPECT_EQ(memcmp(room, first, 6), 0);
  EXPECT_EQ(room[6], 0xCC);
  EXPECT_EQ(pipe_.memoryLeft, 4u);
  EXPECT_EQ(pipe_.bytesWritten, 12u);
  uint8_t both[12];
  memcpy(both, first, 6);
  memcpy(both + 6, second, 6);
  EXPECT_EQ(~pipe_.outputCrc, Crc32Of(both, 12));
}

TEST_F(PipeTest, InputFromMemoryFeedsReadsInSteps) {
  const std::vector<uint8_t> data = Pattern(100);
  // Start isn't called here: memory input needs no archive, and reads of 64 give 64, then 36, then
  // 0.
  pipe_.InputFromMemory(data.data(), static_cast<int64_t>(data.size()));
  std::vector<uint8_t> read(100);
  EXPECT_EQ(pipe_.ReadPacked(read.data(), 64), 64);
  EXPECT_EQ(pipe_.ReadPacked(read.data() + 64, 64), 36);
  EXPECT_EQ(pipe_.ReadPacked(read.data(), 64), 0);
  EXPECT_EQ(read, data);
  EXPECT_EQ(pipe_.partBytesRead, 100);
}

TEST_F(PipeTest, ResetAndAttach) {
  // The file is never created, as only the pointers are compared.
  DiskFile out;
  pipe_.Attach(&reader_, &out);
  pipe_.Attach(nullptr, nullptr);
  EXPECT_EQ(pipe_.source, &reader_);
  EXPECT_EQ(pipe_.destination, &out);
  // Both fields are moved away from their defaults first; otherwise the checks after Reset would
  // prove nothing.
  pipe_.outputCrc = 5;
  pipe_.reportProgress = false;
  pipe_.Reset();
  EXPECT_EQ(pipe_.source, nullptr);
  EXPECT_EQ(pipe_.outputCrc, 0xFFFFFFFFu);
  EXPECT_TRUE(pipe_.reportProgress);
  pipe_.PrepareDecryption(29, "", nullptr, false);
  EXPECT_EQ(pipe_.decryptVersion, 0);
}

}  // namespace
