// The extended-times field: which times are present, the odd second and the stored bytes of the fraction.
#include "archive_test_util.h"

namespace {

constexpr uint32_t kModDos = 0x5A6B6000;     // 2025-03-11 12:00:00
constexpr uint32_t kOtherDos = 0x5A6C7C3E;   // 2025-03-12 15:33:60 (seconds field 30)

struct ExpectedTime {
  bool set;
  int second;
  int remainder;
};

struct TimesCase {
  const char* label;
  PackTime times[4];
  ExpectedTime expected[3];  // modification, creation, access
};

PackTime Present(uint32_t dos, bool odd, int bytes, uint32_t remainder) {
  PackTime time;
  time.present = true;
  time.dosTime = dos;
  time.oddSecond = odd;
  time.fractionBytes = bytes;
  time.remainder = remainder;
  return time;
}

class ExtendedTimesTest : public ArchiveTest, public ::testing::WithParamInterface<TimesCase> {};

TEST_P(ExtendedTimesTest, EachTimeTakesItsGroup) {
  const TimesCase& c = GetParam();
  PackEntry entry;
  entry.name = "t";
  entry.dosTime = kModDos;
  entry.extendedTimes = true;
  for (int k = 0; k < 4; ++k) entry.times[k] = c.times[k];
  // The fields must be parsed to their exact end: the header CRC stops there and the bytes after it are noise.
  entry.flags = CrcToLastField;
  entry.trailing = {0xEE, 0xEE, 0xEE};
  const std::string path = SaveEntry(entry);
  ArchiveReader reader;
  ASSERT_TRUE(ReadFirstBlock(reader, path));
  EXPECT_TRUE(Scripted().log.empty()) << Scripted().Joined();
  const TimeStamp* times[3] = {&reader.fileHead.modTime, &reader.fileHead.createTime, &reader.fileHead.accessTime};
  for (int k = 0; k < 3; ++k) {
    const ExpectedTime& want = c.expected[k];
    SCOPED_TRACE(k);
    EXPECT_EQ(times[k]->IsSet(), want.set);
    if (!want.set) continue;
    EXPECT_EQ(times[k]->year, 2025);
    EXPECT_EQ(times[k]->day, k == 0 ? 11 : 12);
    EXPECT_EQ(times[k]->second, want.second);
    EXPECT_EQ(times[k]->remainder, want.remainder);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Groups, ExtendedTimesTest,
    ::testing::Values(
        // 0x0000: the DOS time alone.
        TimesCase{"None", {}, {{true, 0, 0}, {false, 0, 0}, {false, 0, 0}}},
        // 0x8000: the modification time exactly as the DOS time gives it.
        TimesCase{"ModificationOnly", {Present(0, false, 0, 0)}, {{true, 0, 0}, {false, 0, 0}, {false, 0, 0}}},
        // 0xC000: one second more.
        TimesCase{"OddSecond", {Present(0, true, 0, 0)}, {{true, 1, 0}, {false, 0, 0}, {false, 0, 0}}},
        // 0xF000: three fraction bytes.
        TimesCase{"ThreeFractionBytes", {Present(0, true, 3, 0x123456)}, {{true, 1, 0x123456}, {false, 0, 0},
                                                                            {false, 0, 0}}},
        // One stored byte is the most significant byte of the 24-bit fraction.
        TimesCase{"OneFractionByte", {Present(0, false, 1, 0x123456)}, {{true, 0, 0x120000}, {false, 0, 0},
                                                                         {false, 0, 0}}},
        // Creation and access carry their own DOS times; the archiving time is read past.
        TimesCase{"AllFour",
                  {Present(0, false, 2, 0x654321), Present(kOtherDos, true, 1, 0x7F0000),
                   Present(kOtherDos, false, 0, 0), Present(kOtherDos, true, 3, 0x111111)},
                  {{true, 0, 0x654300}, {true, 61, 0x7F0000}, {true, 60, 0}}},
        TimesCase{"CreationWithoutModification",
                  {PackTime(), Present(kOtherDos, false, 2, 0xABCDEF)},
                  {{true, 0, 0}, {true, 60, 0xABCD00}, {false, 0, 0}}}),
    [](const ::testing::TestParamInfo<TimesCase>& info) { return std::string(info.param.label); });

}  // namespace
