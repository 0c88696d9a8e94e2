// Volume names in both numberings, and the switch from one volume to the next with the user's help.
#include <string.h>

#include "archive/volumes.h"
#include "archive_test_util.h"

namespace {

struct NextNameCase {
  const char* name;
  bool oldNumbering;
  const char* next;
};

class NextVolumeNameTest : public ::testing::TestWithParam<NextNameCase> {};

TEST_P(NextVolumeNameTest, Derives) {
  const NextNameCase& c = GetParam();
  // The name is rewritten in place and can grow, as from part9 to part10, so the buffer has the
  // full capacity and not just the length of the input.
  char name[kVolumeNameCapacity];
  strcpy(name, c.name);
  DeriveNextVolume(name, c.oldNumbering);
  EXPECT_STREQ(name, c.next);
}

// In the new numbering a carry widens the number: part9 becomes part10 and part99 becomes part100,
// while part01 keeps its zero. The extension turns into .quz. In the old numbering the three
// characters after the last dot count up: q09 gives q10, q99 carries into the letter and gives
// r00, and 999 gives A00, since the character after '9' has to be a letter.
INSTANTIATE_TEST_SUITE_P(
    Names, NextVolumeNameTest,
    ::testing::Values(NextNameCase{"setup.part1.quz", false, "setup.part2.quz"},
                      NextNameCase{"setup.part9.quz", false, "setup.part10.quz"},
                      NextNameCase{"setup.part99.quz", false, "setup.part100.quz"},
                      NextNameCase{"setup.part01.exe", false, "setup.part02.quz"},
                      NextNameCase{"setup.part1.SFX", false, "setup.part2.quz"},
                      NextNameCase{"dir.2\\setup.part3.quz", false, "dir.2\\setup.part4.quz"},
                      NextNameCase{"setup.part1of3.quz", false, "setup.part2of3.quz"},
                      NextNameCase{"vol9", false, "vol10.quz"},
                      // Without any digit the first character is incremented.
                      NextNameCase{"setup.exe", false, "tetup.quz"},
                      NextNameCase{"setup.", false, "tetup.quz"},
                      NextNameCase{"data.quz", true, "data.q00"},
                      NextNameCase{"data.exe", true, "data.q00"},
                      NextNameCase{"data", true, "data.q00"},
                      NextNameCase{"data.q00", true, "data.q01"},
                      NextNameCase{"data.q09", true, "data.q10"},
                      NextNameCase{"data.q99", true, "data.r00"},
                      NextNameCase{"data.999", true, "data.A00"},
                      NextNameCase{"dir.q5\\data.quz", true, "dir.q5\\data.q00"},
                      // Only the file name is numbered, never a folder on the way.
                      NextNameCase{"ux.3yGtZG\\vol\\myapp-setup", false, "ux.3yGtZG\\vol\\nyapp-setup.quz"},
                      NextNameCase{"dir9\\setup.exe", false, "dir9\\tetup.quz"}));

// After a module the extension may be anything or absent. In "pk.part1" the part behind the last
// dot holds the number and must be counted up, not replaced as an extension. In the old numbering
// "set.run" goes straight to "set.q00".
TEST(NextVolumeName, AfterASelfExtractorOfAnyName) {
  const NextNameCase cases[] = {
      {"pk.part1.run", false, "pk.part2.quz"},      {"pk.part1", false, "pk.part2.quz"},
      {"pk.part1.exe", false, "pk.part2.quz"},      {"pk.part1.quz", false, "pk.part2.quz"},
      {"d.7\\pk.part09.sh", false, "d.7\\pk.part10.quz"}, {"set.run", true, "set.q00"},
      {"set", true, "set.q00"},                     {"set.exe", true, "set.q00"},
  };
  for (const NextNameCase& c : cases) {
    char name[kVolumeNameCapacity];
    strcpy(name, c.name);
    DeriveVolumeAfterModule(name, c.oldNumbering);
    EXPECT_STREQ(c.next, name) << c.name;
  }
}

TEST(NextVolumeName, NameThatWouldNotFitIsLeftAlone) {
  char name[kVolumeNameCapacity];
  // Going from part9 to part10 would need 1024 characters and a terminator, so the name must come
  // back unchanged.
  std::string full = std::string(1013, 'a') + ".part9.quz";  // 1023 characters
  strcpy(name, full.c_str());
  DeriveNextVolume(name, false);
  EXPECT_EQ(std::string(name), full);
  // Equally long, but part8 to part9 adds no digit. The result stays at 1023 characters and is
  // accepted, so the limit applies to the new name.
  full = std::string(1013, 'a') + ".part8.quz";
  strcpy(name, full.c_str());
  DeriveNextVolume(name, false);
  EXPECT_EQ(std::string(name), std::string(1013, 'a') + ".part9.quz");
}

struct NumberCase {
  const char* name;
  int position;
};

class VolumeNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(VolumeNumberTest, PointsAtTheLastDigit) {
  char name[kVolumeNameCapacity];
  strcpy(name, GetParam().name);
  // The function returns a pointer into the name, and the difference gives the index. In
  // "setup.part12.quz" the number 12 takes indexes 10 and 11, and 11 is expected.
  EXPECT_EQ(VolumeNumberPosition(name) - name, GetParam().position);
}

// In "name.part1of3.quz" the 1 counts and not the total behind it, while "a1b2.quz" yields its
// last number. Without a digit in the file name the result is its first character: index 3 in
// "d1\name", where the digit of the folder is ignored.
INSTANTIATE_TEST_SUITE_P(Names, VolumeNumberTest,
                         ::testing::Values(NumberCase{"setup.part12.quz", 11}, NumberCase{"name.part1of3.quz", 9},
                                           NumberCase{"a1b2.quz", 3}, NumberCase{"a1.b2.quz", 4},
                                           NumberCase{"noext", 0}, NumberCase{"", 0}, NumberCase{"7", 0},
                                           NumberCase{"d1\\name", 3}, NumberCase{"d1\\a2.quz", 4}));

class SwitchVolumeTest : public ArchiveTest {
 protected:
  // A set of three volumes of one entry; the reader stands on the first part's data.
  void OpenSet(bool newNumbering) {
    PackEntry entry;
    entry.name = "split.bin";
    // The values repeat only after 256 bytes, so the three parts of 100 bytes differ from each
    // other.
    for (int i = 0; i < 300; ++i) entry.data.push_back(static_cast<uint8_t>(i * 7));
    // Two sizes make three volumes: 100 bytes each in the first two, and the remaining 100 of 300
    // in the last.
    first_ = SaveVolumeSet("set", newNumbering, entry, {100, 100});
    ASSERT_TRUE(reader_.Open(first_.c_str(), nullptr));
    ASSERT_TRUE(reader_.Identify(true));
    ASSERT_GT(reader_.ReadBlock(), 0);
    ASSERT_TRUE(reader_.fileHead.HasFlag(ContinuesInNext));
  }

  std::string first_;
  ArchiveReader reader_;
};

TEST_F(SwitchVolumeTest, MovesOntoTheContinuation) {
  OpenSet(true);
  ASSERT_TRUE(SwitchVolume(reader_, nullptr, 'X'));
  EXPECT_STREQ(reader_.narrowName, PathOf("set.part2.quz").c_str());
  // The middle part has both flags, which tells it from the first part and from the last.
  EXPECT_TRUE(reader_.fileHead.HasFlag(ContinuedFromPrevious));
  EXPECT_TRUE(reader_.fileHead.HasFlag(ContinuesInNext));
  // The part holds 100 bytes, so standing 100 before the next block means standing on the first
  // byte of its data, ready to go on unpacking.
  EXPECT_EQ(reader_.Tell(), reader_.nextBlock - 100);
  EXPECT_TRUE(Scripted().HasLine("Extracting from set.part2.quz"));
  EXPECT_EQ(Scripted().volumeQuestions, 0);
}

TEST_F(SwitchVolumeTest, OldNumberingSet) {
  OpenSet(false);
  ASSERT_TRUE(SwitchVolume(reader_, nullptr, 'X'));
  EXPECT_STREQ(reader_.narrowName, PathOf("set.q00").c_str());
  ASSERT_TRUE(SwitchVolume(reader_, nullptr, 'X'));
  EXPECT_STREQ(reader_.narrowName, PathOf("set.q01").c_str());
  // The third volume holds the end of the entry, so no further switch may be called for.
  EXPECT_FALSE(reader_.fileHead.HasFlag(ContinuesInNext));
}

TEST_F(SwitchVolumeTest, OldNumberingNameIsTriedBeforeAsking) {
  OpenSet(true);
  // The second volume exists only under its old-numbering name.
  ASSERT_EQ(rename(PathOf("set.part2.quz").c_str(), PathOf("set.part1.q00").c_str()), 0);
  ASSERT_TRUE(SwitchVolume(reader_, nullptr, 'X'));
  EXPECT_STREQ(reader_.narrowName, PathOf("set.part1.q00").c_str());
  EXPECT_EQ(Scripted().volumeQuestions, 0);
}

TEST_F(SwitchVolumeTest, UserNamesTheVolume) {
  OpenSet(true);
  ASSERT_EQ(rename(PathOf("set.part2.quz").c_str(), PathOf("moved.quz").c_str()), 0);
  // Two answers of 1, each with a name. The first names a file that does not exist, so the
  // question has to be put again, and the second name is then opened.
  Scripted().volumeAnswers = {1, 1};
  Scripted().volumeNames = {PathOf("still-missing.quz"), PathOf("moved.quz")};
  ASSERT_TRUE(SwitchVolume(reader_, nullptr, 'X'));
  EXPECT_STREQ(reader_.narrowName, PathOf("moved.quz").c_str());
  EXPECT_EQ(Scripted().volumeQuestions, 2);
  EXPECT_TRUE(Scripted().HasLine("Extracting from moved.quz"));
}

// An answer of 0 is a user who cancels, -1 a run in which nobody can be asked. Both must end in
// the same state.
struct GiveUpCase {
  const char* label;
  int answer;
};

class SwitchVolumeGiveUpTest : public SwitchVolumeTest, public ::testing::WithParamInterface<GiveUpCase> {};

TEST_P(SwitchVolumeGiveUpTest, ReopensThePreviousVolumeWhereItWas) {
  OpenSet(true);
  ASSERT_EQ(remove(PathOf("set.part2.quz").c_str()), 0);
  Scripted().volumeAnswers = {GetParam().answer};
  // The switch has to give up the first volume to look for the second, so the place in it is noted
  // here to check that it is restored.
  const int64_t position = reader_.Tell();
  EXPECT_FALSE(SwitchVolume(reader_, nullptr, 'X'));
  EXPECT_TRUE(Scripted().HasError("The required volume is absent: " + PathOf("set.part2.quz"))) << Scripted().Joined();
  EXPECT_EQ(Scripted().volumeQuestions, 1);
  EXPECT_TRUE(reader_.IsOpen());
  EXPECT_STREQ(reader_.narrowName, first_.c_str());
  EXPECT_EQ(reader_.Tell(), position);
  // The missing volume is reported as an error, but the switch itself leaves the exit code alone.
  EXPECT_EQ(ExitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, SwitchVolumeGiveUpTest,
                         ::testing::Values(GiveUpCase{"Cancel", 0}, GiveUpCase{"CannotAsk", -1}),
                         [](const ::testing::TestParamInfo<GiveUpCase>& info) {
                           return std::string(info.param.label);
                         });

TEST_F(SwitchVolumeTest, NextFileThatIsNoArchiveEndsTheRun) {
  OpenSet(true);
  FILE* file = fopen(PathOf("set.part2.quz").c_str(), "wb");
  fputs("not an archive at all", file);
  fclose(file);
  // EXPECT_EXIT runs the switch in a child process, since a call that ends the program would take
  // the whole test run with it.
  EXPECT_EXIT(SwitchVolume(reader_, nullptr, 'X'), ::testing::ExitedWithCode(2), "");
}

TEST_F(ArchiveTest, EndBlockWithMoreVolumesLeadsToTheFirstBlockOfTheNext) {
  // Two volumes with one whole file each. No entry is split, so the end block alone says that
  // another volume follows.
  for (int i = 0; i < 2; ++i) {
    ArchiveOptions options;
    options.flags = VolumeSet | NewVolumeNames;
    ArchiveWriter writer;
    writer.Begin(options);
    writer.AddFile(i == 0 ? "one.txt" : "two.txt", "content");
    writer.End(i == 0 ? MoreVolumes : 0);
    Save(writer, VolumeName("ends", i, true));
  }
  ArchiveReader reader;
  ASSERT_TRUE(reader.Open(PathOf("ends.part1.quz").c_str(), nullptr));
  ASSERT_TRUE(reader.Identify(true));
  EXPECT_GT(reader.FindBlock(EndArchiveBlock), 0);
  ASSERT_TRUE(reader.endBlock.blockFlags & MoreVolumes);
  PackedDataPipe pipe;
  // Set to true beforehand, so that the check below proves the switch renewed it from the new
  // header.
  pipe.continuesInNextVolume = true;
  ASSERT_TRUE(SwitchVolume(reader, &pipe, 'X'));
  // With no entry to continue, the switch reads on to the first file block of the new volume.
  EXPECT_EQ(reader.lastType, FileBlock);
  EXPECT_STREQ(reader.fileHead.name, "two.txt");
  // The file block begins at byte 20 of the second volume, right behind what Begin put there.
  EXPECT_EQ(reader.blockStart, 7 + 13);
  EXPECT_FALSE(pipe.continuesInNextVolume);
  EXPECT_EQ(pipe.volumeLength, reader.LengthOf());
}

}  // namespace
