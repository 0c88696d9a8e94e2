// The reader on archives written for each case: finding the marker, header CRC rules, decoded fields, names,
// times, damaged headers and blocks of other types.
#include <string.h>

#include "archive_test_util.h"
#include "crypt/crc32.h"

namespace {

// A module image that cannot hold the marker.
std::vector<uint8_t> Module(size_t size) { return std::vector<uint8_t>(size, 'M'); }

struct MarkerCase {
  // Where the marker starts. Offset 0 is found and 1 to 6 are not, because the search itself
  // begins at 7. At 524272 the marker's last byte is 524278, the last one searched, and one byte
  // further it no longer fits.
  size_t offset;
  bool found;
};

class MarkerSearchTest : public ArchiveTest, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(MarkerSearchTest, FindsTheArchiveOnlyInsideTheWindow) {
  const MarkerCase& c = GetParam();
  ArchiveWriter writer;
  // The prefix stands in for the program in front of an archive. Its bytes are all 'M', so they
  // can neither match nor begin a marker, and a hit can come only from the real one.
  writer.AddPrefix(Module(c.offset));
  writer.Begin();
  writer.AddFile("a.txt", "alpha");
  writer.End();
  const std::string path = Save(writer);

  ArchiveReader reader;
  ASSERT_TRUE(reader.Open(path.c_str(), nullptr));
  EXPECT_EQ(reader.Identify(false), c.found);
  // Without a marker no block can be read, so the checks below apply only to the offsets that are
  // found.
  if (!c.found) return;
  // The distance from the start of the file to the marker, so it is 0 for a plain archive.
  EXPECT_EQ(reader.moduleSize, c.offset);
  ASSERT_GT(reader.ReadBlock(), 0);
  EXPECT_EQ(reader.lastType, FileBlock);
  EXPECT_STREQ(reader.fileHead.name, "a.txt");
  // The first block follows the 7-byte marker and the 13-byte archive header. With the marker at
  // 65537 it starts at 65557, counted from the start of the file and not from the marker.
  EXPECT_EQ(reader.blockStart, static_cast<int64_t>(c.offset + 7 + 13));
}

// The search reads 524,272 bytes from offset 7: a marker must lie wholly inside them. It reads them in chunks
// of 64 KiB, the first from offset 7, so markers across the first chunk borders must be found too.
INSTANTIATE_TEST_SUITE_P(Offsets, MarkerSearchTest,
                         ::testing::Values(MarkerCase{0, true}, MarkerCase{1, false}, MarkerCase{3, false},
                                           MarkerCase{6, false}, MarkerCase{7, true}, MarkerCase{65537, true},
                                           MarkerCase{65540, true}, MarkerCase{65543, true}, MarkerCase{131074, true},
                                           MarkerCase{131077, true}, MarkerCase{103424, true},
                                           MarkerCase{524272, true}, MarkerCase{524273, false},
                                           MarkerCase{600000, false}));

// Three bytes cannot hold the 7-byte marker. The answer is a silent no, even in the tolerant mode
// that passing true selects.
TEST_F(ArchiveTest, FileShorterThanTheMarkerIsNoArchive) {
  ArchiveWriter writer;
  writer.AddRaw({'Q', 'u', 'z'});
  const std::string path = Save(writer);
  ArchiveReader reader;
  ASSERT_TRUE(reader.Open(path.c_str(), nullptr));
  EXPECT_FALSE(reader.Identify(true));
  EXPECT_TRUE(Scripted().log.empty());
}

TEST_F(ArchiveTest, MarkerIsNeverOneConstantInTheEngine) {
  // The module must not find itself: the marker may only exist as separate values.
  uint8_t marker[kMarkerSize];
  // Puts the marker together from its single values, the form in which the engine offers it.
  for (int i = 0; i < kMarkerSize; ++i) marker[i] = MarkerByte(i);
  const uint8_t expected[kMarkerSize] = {'Q', 'u', 'z', '!', 0x1A, 0x07, 0x00};
  EXPECT_EQ(memcmp(marker, expected, kMarkerSize), 0);
  // Recognising the marker is checked apart from producing it, so the two cannot drift away from
  // each other unnoticed.
  EXPECT_TRUE(IsMarkerAt(expected));
}

TEST_F(ArchiveTest, DamagedArchiveHeaderIsReadOnlyWhenTolerated) {
  ArchiveOptions options;
  // The header's content stays good and only its stored CRC is wrong, which is why the tolerant
  // read below can still reach the file.
  options.badHeaderCrc = true;
  ArchiveWriter writer;
  writer.Begin(options);
  writer.AddFile("a.txt", "alpha");
  writer.End();
  const std::string path = Save(writer);

  {
    // The inner scope ends this reader before a second one opens the same file.
    ArchiveReader reader;
    EXPECT_FALSE(reader.OpenAndIdentify(path.c_str(), nullptr));
    EXPECT_TRUE(Scripted().HasError("The archive header is corrupt"));
    EXPECT_TRUE(Scripted().HasError("The archive is either in unknown format or damaged"));
    // After a refusal the reader must not keep the file open.
    EXPECT_FALSE(reader.IsOpen());
  }
  // Empties the log, so that the message expected below can only come from the second reader.
  ScriptedUiReset();
  ArchiveReader reader;
  ASSERT_TRUE(reader.Open(path.c_str(), nullptr));
  // Tolerating the damage does not silence it: the header is still reported, but the walk goes on
  // to the blocks.
  EXPECT_TRUE(reader.Identify(true));
  EXPECT_TRUE(Scripted().HasError("The archive header is corrupt"));
  EXPECT_GT(reader.ReadBlock(), 0);
  EXPECT_STREQ(reader.fileHead.name, "a.txt");
}

TEST_F(ArchiveTest, OpenAndIdentifyReportsWhatFailed) {
  ArchiveReader missing;
  EXPECT_FALSE(missing.OpenAndIdentify(PathOf("absent.quz").c_str(), nullptr));
  EXPECT_TRUE(Scripted().HasError("Cannot open " + PathOf("absent.quz"))) << Scripted().Joined();

  ScriptedUiReset();
  ArchiveWriter writer;
  // A file that opens but holds no marker, so this failure comes from the search and not from
  // opening.
  writer.AddPrefix(Module(4000));
  const std::string path = Save(writer);
  ArchiveReader reader;
  EXPECT_FALSE(reader.OpenAndIdentify(path.c_str(), nullptr));
  EXPECT_TRUE(Scripted().HasError("The archive is either in unknown format or damaged"));
  // Both failures are logged but leave the exit code at 0, unlike IdentifyOrStop in the next test,
  // which ends the process with 2.
  EXPECT_EQ(ExitCode(), 0);
}

TEST_F(ArchiveTest, IdentifyOrStopEndsTheRunOnANonArchive) {
  ArchiveWriter writer;
  writer.AddPrefix(Module(100));
  const std::string path = Save(writer);
  // The statement ends its process, so the test framework runs it in a child process. The reader
  // is made inside it for that reason, and the archive is saved beforehand.
  EXPECT_EXIT(
      {
        ArchiveReader reader;
        reader.Open(path.c_str(), nullptr);
        reader.IdentifyOrStop(true);
      },
      ::testing::ExitedWithCode(2), "");
}

TEST_F(ArchiveTest, ArchiveHeaderFieldsAndFlags) {
  ArchiveOptions options;
  // Only the solid flag may show up as solid. The comment and encrypted header flags are left out,
  // so the checks below also prove that the bits are not mixed up.
  options.flags = SolidArchive | HasCryptVersion | VolumeSet;
  options.headerCryptVersion = 29;
  ArchiveWriter writer;
  writer.Begin(options);
  writer.End();
  const std::string path = Save(writer);
  ArchiveReader reader;
  ASSERT_TRUE(OpenIdentified(reader, path));
  EXPECT_TRUE(reader.solid);
  EXPECT_FALSE(reader.encryptedHeaders);
  EXPECT_FALSE(reader.hasComment);
  // The usual 13 bytes and one more for the crypt version, which is stored only when
  // HasCryptVersion is set.
  EXPECT_EQ(reader.archiveHead.blockSize, 14);
  EXPECT_EQ(reader.archiveHead.headerCryptVersion, 29);
  // Identify must read the extra byte too and stop at 21. Stopping at 20 would make ReadBlock take
  // that byte for the start of the next head.
  EXPECT_EQ(reader.Tell(), 7 + 14);
  EXPECT_GT(reader.ReadBlock(), 0);
  EXPECT_EQ(reader.lastType, EndArchiveBlock);
}

TEST_F(ArchiveTest, HeaderCryptVersionAbove36IsRefused) {
  ArchiveOptions options;
  options.flags = HasCryptVersion;
  // One above the highest version accepted. The archive is otherwise well formed, so nothing else
  // can cause the refusal.
  options.headerCryptVersion = 37;
  ArchiveWriter writer;
  writer.Begin(options);
  writer.End();
  const std::string path = Save(writer);
  ArchiveReader reader;
  ASSERT_TRUE(reader.Open(path.c_str(), nullptr));
  // Tolerant mode covers a damaged header but not an unknown crypt version, and here the exit code
  // changes as well.
  EXPECT_FALSE(reader.Identify(true));
  EXPECT_EQ(ExitCode(), 1);
}

TEST_F(ArchiveTest, OldCommentIsCoveredNeitherByCrcNorByTheReader) {
  ArchiveOptions options;
  options.flags = OldComment;
  // The embedded block: its 7-byte head and 6 more bytes, then packed comment bytes the reader never reads.
  options.oldComment = {0x11, 0x22, 0x75, 0x00, 0x00, 0x16, 0x00, 5, 0, 0x14, 0, 0, 0, 'h', 'e', 'l', 'l', 'o',
                        '!', '!', '!', '!'};
  ArchiveWriter writer;
  writer.Begin(options);
  // A separate comment block follows the old one, and ReadComment must still give nothing.
  writer.AddComment("ignored comment");
  writer.AddFile("a.txt", "alpha");
  writer.End();
  const std::string path = Save(writer);

  ArchiveReader reader;
  ASSERT_TRUE(OpenIdentified(reader, path));
  // The embedded comment has 22 bytes and counts as part of the archive header: 13 + 22 = 35,
  // which puts the first block at 7 + 35 = 42.
  EXPECT_EQ(reader.archiveHead.blockSize, 13 + options.oldComment.size());
  EXPECT_EQ(reader.Tell(), static_cast<int64_t>(7 + 13 + options.oldComment.size()));
  EXPECT_TRUE(reader.hasComment);
  GrowArray<char> text;
  EXPECT_FALSE(reader.ReadComment(&text, nullptr));
  EXPECT_EQ(text.Size(), 0u);
  // The search has to pass over the comment block to reach the file.
  EXPECT_GT(reader.FindBlock(FileBlock), 0);
  EXPECT_STREQ(reader.fileHead.name, "a.txt");
  // A CRC taken over the embedded comment as well would not match and would be reported here.
  EXPECT_TRUE(Scripted().log.empty()) << Scripted().Joined();
}

TEST_F(ArchiveTest, EntryFieldsAreDecoded) {
  PackEntry entry;
  // Written with forward slashes on purpose: the reader turns them into backslashes, as the name
  // check below shows.
  entry.name = "dir/sub/file.bin";
  entry.data = Bytes("0123456789");
  entry.hostSystem = 2;
  entry.attributes = 0x21;
  // In the DOS format the top seven bits count years from 1980, and 45 gives 2025. The top five
  // bits of the lower half are the hour, and 0x6000 gives 12.
  entry.dosTime = 0x5A6B6000;
  entry.unpackVersion = 29;
  entry.flags = SolidEntry;
  entry.hasSalt = true;
  memcpy(entry.salt, "saltsalt", 8);
  const std::string path = SaveEntry(entry);

  ArchiveReader reader;
  ASSERT_TRUE(OpenIdentified(reader, path));
  // The result is the size of the header alone. The packed data is not part of it, and the
  // position checks below depend on that.
  const int size = reader.ReadBlock();
  ASSERT_GT(size, 0);
  const EntryHead& head = reader.fileHead;
  EXPECT_EQ(head.packedSize, 10);
  EXPECT_EQ(head.unpackedSize, 10);
  EXPECT_EQ(head.hostSystem, 2);
  EXPECT_EQ(head.attributes, 0x21u);
  EXPECT_EQ(head.dataCrc, Crc32Of("0123456789", 10));
  EXPECT_EQ(head.unpackVersion, 29);
  // Method '0' stores the data as it is, which is why both sizes are 10.
  EXPECT_EQ(head.packingMethod, '0');
  EXPECT_EQ(memcmp(head.salt, "saltsalt", 8), 0);
  EXPECT_STREQ(head.name, "dir\\sub\\file.bin");
  // An empty wide name means that the stored name is the only one, so code that wants a name must
  // test this first.
  EXPECT_EQ(head.nameW[0], 0);
  EXPECT_EQ(head.modTime.year, 2025);
  EXPECT_EQ(head.modTime.hour, 12);
  // A time the entry does not carry stays unset and is not filled from the modification time.
  EXPECT_FALSE(head.createTime.IsSet());
  EXPECT_TRUE(head.HasFlag(SolidEntry));
  // The position is at the packed data, and the next block follows it.
  EXPECT_EQ(reader.Tell(), reader.blockStart + size);
  EXPECT_EQ(reader.nextBlock, reader.blockStart + size + 10);
  EXPECT_EQ(reader.computedCrc, head.blockCrc);
  // ReadBlock stops in front of the packed data, so it must be skipped before the next read.
  // Otherwise the digits would be taken for a block head.
  reader.SkipBlock();
  EXPECT_GT(reader.ReadBlock(), 0);
  EXPECT_EQ(reader.lastType, EndArchiveBlock);
  // Behind the end block there is nothing left, and a read there gives 0 without a report. Without
  // an end block the same situation is an error, as the damage cases show.
  EXPECT_EQ(reader.ReadBlock(), 0);
  EXPECT_TRUE(Scripted().log.empty()) << Scripted().Joined();
}

struct SizeCase {
  const char* label;
  bool largeSizes;
  // The packed size as written into the header, with no data behind it. Above 32 bits it needs
  // largeSizes: 0x100000010 is a high part of 1 and a low part of 0x10.
  uint64_t packedField;
  int64_t unpacked;
  int64_t expectedPacked;
  int64_t expectedUnpacked;
};

class SizeTest : public ArchiveTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SizeTest, SizesAndTheUnknownSizeRule) {
  const SizeCase& c = GetParam();
  PackEntry entry;
  entry.name = "big";
  entry.largeSizes = c.largeSizes;
  // Makes the writer use the given field and not the length of the entry's data, which is empty
  // here.
  entry.packedSizeGiven = true;
  entry.packedSizeField = c.packedField;
  entry.unpackedSize = c.unpacked;
  // No end block is written, because the header promises data that is not there. Only the first
  // header is read, so the gap does no harm.
  const std::string path = SaveEntry(entry, false);
  ArchiveReader reader;
  ASSERT_TRUE(ReadFirstBlock(reader, path));
  EXPECT_EQ(reader.fileHead.packedSize, c.expectedPacked);
  EXPECT_EQ(reader.fileHead.unpackedSize, c.expectedUnpacked);
  // The next block's place is worked out from the header alone, so it may lie far behind the end
  // of the file.
  EXPECT_EQ(reader.nextBlock, reader.Tell() + c.expectedPacked);
}

// A 32-bit unpacked size of all ones means unknown and becomes 0x7FFFFFFF00000000. With large
// sizes the low half alone must not trigger this: 0x1FFFFFFFF has a high part of 1 and stays a
// plain size.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SizeTest,
    ::testing::Values(SizeCase{"plain", false, 5, 7, 5, 7},
                      SizeCase{"unknown", false, 5, 0xFFFFFFFF, 5, 0x7FFFFFFF00000000LL},
                      SizeCase{"large", true, 0x100000010ULL, 0x3FFFFFFFFLL, 0x100000010LL, 0x3FFFFFFFFLL},
                      SizeCase{"largeAllOnesLow", true, 1, 0x1FFFFFFFFLL, 1, 0x1FFFFFFFFLL}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.label); });

TEST_F(ArchiveTest, CrcToLastFieldLeavesTrailingBytesUncovered) {
  PackEntry covered;
  covered.name = "covered";
  covered.trailing = {1, 2, 3, 4};
  // Copies the entry with its four trailing bytes, so the two headers differ only in name and
  // flag.
  PackEntry partial = covered;
  partial.name = "partial";
  partial.flags = CrcToLastField;
  PackEntry wrong = partial;
  wrong.name = "wrong";
  wrong.flags = 0;  // the writer leaves the trailing bytes out of the CRC, the reader does not
  wrong.trailing = {};
  ArchiveWriter writer;
  writer.Begin();
  writer.Add(covered);
  writer.Add(partial);
  writer.End();
  const std::string path = Save(writer);

  ArchiveReader reader;
  ASSERT_TRUE(ReadFirstBlock(reader, path));
  // Without the flag the CRC runs over the whole header, trailing bytes included, and has to
  // match.
  EXPECT_EQ(reader.computedCrc, reader.fileHead.blockCrc);
  reader.SkipBlock();
  ASSERT_GT(reader.ReadBlock(), 0);
  EXPECT_STREQ(reader.fileHead.name, "partial");
  // The whole header does not match the stored CRC, but the covered part does: no report.
  EXPECT_NE(reader.computedCrc, reader.fileHead.blockCrc);
  EXPECT_FALSE(reader.brokenHeader);
  EXPECT_TRUE(Scripted().log.empty()) << Scripted().Joined();
}

TEST_F(ArchiveTest, DamagedFileHeaderIsReportedAndStillReturned) {
  PackEntry entry;
  entry.name = "damaged.txt";
  entry.data = Bytes("payload");
  entry.badHeaderCrc = true;
  const std::string path = SaveEntry(entry);
  ArchiveReader reader;
  // Reading succeeds although the CRC is wrong: the fields are still decoded, and brokenHeader
  // tells the caller about the damage.
  ASSERT_TRUE(ReadFirstBlock(reader, path));
  EXPECT_STREQ(reader.fileHead.name, "damaged.txt");
  EXPECT_TRUE(reader.brokenHeader);
  EXPECT_TRUE(Scripted().HasError("The file \"damaged.txt\" header is corrupt")) << Scripted().Joined();
  // The comment scan of Identify read the block first, silently: one line only.
  EXPECT_EQ(Scripted().log.size(), 1u);
  EXPECT_EQ(ExitCode(), 1);
  // The sizes in the damaged header are intact, so the walk can go on to the end block.
  reader.SkipBlock();
  EXPECT_GT(reader.ReadBlock(), 0);
  EXPECT_EQ(reader.lastType, EndArchiveBlock);
}

// Each case: what is written after a good first file, the expected result of the next ReadBlock, the message and
// the exit code.
struct DamageCase {
  const char* label;
  // Appends the damage to an archive that already holds one good file. The test adds no end block,
  // so a case that needs one must write it itself.
  void (*write)(ArchiveWriter&);
  const char* message;  // "" for none
  int exitCode;
};

void WriteTinyBlockSize(ArchiveWriter& writer) {
  PackEntry entry;
  entry.name = "tiny";
  entry.blockSizeField = 5;
  writer.Add(entry);
}
void WriteDataBeyondEnd(ArchiveWriter& writer) {
  PackEntry entry;
  entry.name = "cut.txt";
  entry.data = Bytes("0123456789abcdef");
  writer.Add(entry);
  // Takes 6 of the 16 data bytes away and leaves the header whole, so the block itself still reads
  // well and the error appears one step later.
  writer.Truncate(writer.bytes.size() - 6);
}
void WriteNothing(ArchiveWriter&) {}
void WriteBackwardsSize(ArchiveWriter& writer) {
  PackEntry entry;
  entry.name = "back";
  entry.largeSizes = true;
  entry.packedSizeGiven = true;
  // Read as a signed number this is -256, which would put the next block in front of the current
  // one and send the walk backwards.
  entry.packedSizeField = 0xFFFFFFFFFFFFFF00ULL;
  writer.Add(entry);
}
// A header with a valid CRC whose unpacked size has its top bit set: no packer writes it.
void WriteUnpackedBeyondSigned(ArchiveWriter& writer) {
  PackEntry entry = FileEntry("huge", "data");
  entry.largeSizes = true;
  entry.unpackedTopBit = true;
  writer.Add(entry);
}
// Three bytes of a head that needs seven.
void WriteHalfHead(ArchiveWriter& writer) { writer.AddRaw({0x12, 0x34, 0x74}); }

class DamageTest : public ArchiveTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamageTest, EndsTheWalkWithTheRightReport) {
  const DamageCase& c = GetParam();
  ArchiveWriter writer;
  writer.Begin();
  writer.AddFile("first.txt", "first");
  c.write(writer);
  const std::string path = Save(writer);
  ArchiveReader reader;
  ASSERT_TRUE(ReadFirstBlock(reader, path));
  // Leaves the good file behind, so that the next read meets the damage.
  reader.SkipBlock();
  int size = reader.ReadBlock();
  // Only a block that reads well gets here, such as the file with cut data. A corrupt header
  // already gave 0, and there is nothing to skip.
  if (size != 0 && reader.lastType == FileBlock) {
    // A block whose data runs past the end is read; the walk ends at the next one.
    reader.SkipBlock();
    size = reader.ReadBlock();
  }
  EXPECT_EQ(size, 0);
  if (c.message[0] != 0) {
    EXPECT_TRUE(Scripted().HasError(c.message)) << Scripted().Joined();
  } else {
    EXPECT_TRUE(Scripted().log.empty()) << Scripted().Joined();
  }
  EXPECT_EQ(ExitCode(), c.exitCode);
}

// Exit code 3 goes with a corrupt header and 1 with an archive that is cut short. A new case has
// to choose between the two along with its message.
INSTANTIATE_TEST_SUITE_P(
    Damage, DamageTest,
    ::testing::Values(DamageCase{"BlockSizeBelow7", WriteTinyBlockSize, "The file \"???\" header is corrupt", 3},
                      DamageCase{"DataBeyondEnd", WriteDataBeyondEnd, "Unexpected end of archive", 1},
                      // Without its end block the archive is cut short, as a broken download is.
                      DamageCase{"EndsExactlyAfterABlock", WriteNothing, "Unexpected end of archive", 1},
                      // A size beyond a signed count is a corrupt header, named.
                      DamageCase{"NextBlockBackwards", WriteBackwardsSize, "The file \"back\" header is corrupt", 3},
                      DamageCase{"UnpackedSizeBeyondSigned", WriteUnpackedBeyondSigned,
                                 "The file \"huge\" header is corrupt", 3},
                      // The file ends inside a block's head: cut short, as a broken download is.
                      DamageCase{"HeadCutShort", WriteHalfHead, "Unexpected end of archive", 1}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.label); });

TEST_F(ArchiveTest, BlocksOfOtherTypesAreSkippedBySizeAndAddedSize) {
  ArchiveWriter writer;
  writer.Begin();
  writer.AddOther(0x77, 0);
  // With this flag the block has data behind its header, here 30 bytes. A skip by the header size
  // alone would land inside the text.
  writer.AddOther(0x78, HasAddedSize, Bytes("added data that is passed over"));
  writer.AddOther(0x76, 0x0001);
  writer.AddFile("after.txt", "after");
  writer.End();
  const std::string path = Save(writer);
  ArchiveReader reader;
  ASSERT_TRUE(OpenIdentified(reader, path));
  // The order in which the blocks were written. A block skipped by the wrong distance would break
  // the sequence at the next step.
  const int expectedTypes[] = {0x77, 0x78, 0x76, FileBlock, EndArchiveBlock};
  for (int type : expectedTypes) {
    ASSERT_GT(reader.ReadBlock(), 0);
    EXPECT_EQ(reader.lastType, type);
    if (type == 0x78) {
      EXPECT_EQ(reader.addedSize, 30u);
    }
    reader.SkipBlock();
  }
  // Reading the end block leaves the last file header in place, so it can still be looked at after
  // the walk.
  EXPECT_STREQ(reader.fileHead.name, "after.txt");
  EXPECT_TRUE(Scripted().log.empty()) << Scripted().Joined();
}

TEST_F(ArchiveTest, FindBlockStopsAtTheEndBlock) {
  ArchiveWriter writer;
  writer.Begin();
  writer.AddSubBlock("RR", Bytes("recovery"));
  writer.AddFile("a", "1");
  writer.AddSubBlock("ACL", Bytes("acl"));
  writer.End();
  // Placed behind the end block, where a search must not find it although the bytes are in the
  // file.
  writer.AddSubBlock("STM", Bytes("after the end"));
  const std::string path = Save(writer);
  ArchiveReader reader;
  ASSERT_TRUE(OpenIdentified(reader, path));
  // The position right after the archive header, kept so that the later searches can start from
  // the first block again.
  const int64_t start = reader.Tell();
  EXPECT_GT(reader.FindBlock(FileBlock), 0);
  EXPECT_STREQ(reader.fileHead.name, "a");
  // The search goes on from the current position, which is in front of the file's data, so this
  // block has to be passed first.
  reader.SkipBlock();
  EXPECT_GT(reader.FindSubBlock("ACL"), 0);
  reader.Seek(start, SeekFromStart);
  EXPECT_EQ(reader.FindSubBlock("STM"), 0);
  EXPECT_EQ(reader.lastType, EndArchiveBlock);
  reader.Seek(start, SeekFromStart);
  // The end block stops a search for other types but can itself be searched for, so the type must
  // be compared before the search gives up.
  EXPECT_GT(reader.FindBlock(EndArchiveBlock), 0);
}

struct AttributeCase {
  uint8_t hostSystem;
  uint32_t attributes;
  // The entry's own folder mark, apart from the attribute 0x10. With version 29 only this mark
  // makes a folder, while with version 15 the attribute is enough.
  bool directory;
  uint8_t unpackVersion;
  uint32_t expectedAttributes;
  bool expectedDirectory;
  // Attribute 0x08 means a label for host 0 but not for host 3, whose attribute bits are read
  // differently.
  bool volumeLabel;
};

class AttributeTest : public ArchiveTest, public ::testing::WithParamInterface<AttributeCase> {};

TEST_P(AttributeTest, HostSystemAndVersionRules) {
  const AttributeCase& c = GetParam();
  PackEntry entry;
  entry.name = "x";
  entry.hostSystem = c.hostSystem;
  entry.attributes = c.attributes;
  entry.directory = c.directory;
  entry.unpackVersion = c.unpackVersion;
  const std::string path = SaveEntry(entry, false);
  ArchiveReader reader;
  ASSERT_TRUE(ReadFirstBlock(reader, path));
  // Both questions are asked before NormalizeAttributes, because it may overwrite the attributes.
  // A file from host 3 with 0x81A4 has 0x20 afterwards.
  EXPECT_EQ(reader.IsDirectoryEntry(), c.expectedDirectory);
  EXPECT_EQ(reader.IsVolumeLabel(), c.volumeLabel);
  reader.NormalizeAttributes();
  EXPECT_EQ(reader.fileHead.attributes, c.expectedAttributes);
}

// Several rows differ in one input only, such as version 15 against 29 with attribute 0x10, so a
// failing row points at the rule that broke.
INSTANTIATE_TEST_SUITE_P(Attributes, AttributeTest,
                         ::testing::Values(
                             // Windows hosts keep their attributes.
                             AttributeCase{2, 0x21, false, 29, 0x21, false, false},
                             AttributeCase{0, 0x08, false, 29, 0x08, false, true},
                             // Old versions mark folders by the attribute alone.
                             AttributeCase{2, 0x10, false, 15, 0x10, true, false},
                             AttributeCase{2, 0x10, false, 29, 0x10, false, false},
                             // Unix and other hosts: plain folder or file attributes.
                             AttributeCase{3, 0x41ED, true, 29, 0x10, true, false},
                             AttributeCase{3, 0x81A4, false, 29, 0x20, false, false},
                             AttributeCase{3, 0x08, false, 29, 0x20, false, false},
                             AttributeCase{6, 0x81A4, false, 29, 0x20, false, false}));

}  // namespace
