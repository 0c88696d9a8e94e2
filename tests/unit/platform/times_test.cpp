/*
 * Checks how TimeStamp fields turn into packed DOS times and 100-nanosecond file times and back,
 * how two stamps are ordered, and the leap year rule. Make fills the fields by hand, a conversion
 * turns them into a number, and the way back must give equal fields again. File times are computed
 * from the fields as local time, so the zone test switches TZ for the whole process and has to put
 * it back before other tests run.
 */
#include "platform/times.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <string>

namespace {

// Fields are stored unchecked, so a test can also build dates that do not exist, such as
// 2001-02-29.
TimeStamp Make(int year, int month, int day, int hour, int minute, int second, int remainder = 0) {
  TimeStamp t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  t.remainder = remainder;
  return t;
}

TEST(TimeStampTest, DosTimeConversions) {
  struct Case {
    TimeStamp time;
    uint32_t dos;
  };
  // From the top bit down: 7 bits of year since 1980, 4 of month, 5 of day, 5 of hour, 6 of minute
  // and 5 of second halved. 2004 is stored as 24 and second 58 as 29; 2107 is the last year that
  // fits, as 127.
  const Case cases[] = {
      {Make(1980, 1, 1, 0, 0, 0), 0x00210000},
      {Make(2004, 7, 15, 10, 0, 58), (24u << 25) | (7u << 21) | (15u << 16) | (10u << 11) | 29u},
      {Make(2107, 12, 31, 23, 59, 58), (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosTimeOf(c.time), c.dos) << c.time.year;
    TimeStamp back;
    // IsEqual compares the remainder too, so the check below passes only if SetFromDosTime clears
    // this leftover.
    back.remainder = 77;
    SetFromDosTime(back, c.dos);
    EXPECT_TRUE(IsEqual(back, c.time)) << c.time.year;
  }
}

TEST(TimeStampTest, DosTimeZeroAndOddSeconds) {
  TimeStamp zero;
  SetFromDosTime(zero, 0);
  EXPECT_EQ(zero.year, 1980);
  EXPECT_EQ(zero.month, 0);
  EXPECT_EQ(zero.day, 0);
  EXPECT_EQ(zero.second, 0);
  EXPECT_EQ(DosTimeOf(zero), 0u);
  EXPECT_EQ(ToFileTime(zero), 0u) << "month 0 names no time";

  // Second 59 is stored as 29 and comes back as 58, since DOS times hold only even seconds.
  TimeStamp odd = Make(2010, 5, 6, 10, 0, 59);
  TimeStamp even;
  SetFromDosTime(even, DosTimeOf(odd));
  EXPECT_EQ(even.second, 58);
}

TEST(TimeStampTest, FileTimeRoundTripFillsEveryField) {
  struct Case {
    TimeStamp time;
    int weekday;
    int dayOfYear;
  };
  // Weekdays count from Sunday as 0 and dayOfYear from 0 on January 1, so March 1, 2004 is 31 + 29
  // = 60. Make sets neither, so both must come out of SetFromFileTime.
  const Case cases[] = {
      {Make(2004, 3, 1, 12, 0, 0, 1234567), 1, 60},    // leap year
      {Make(2005, 3, 1, 12, 30, 15), 2, 59},           // common year
      {Make(2000, 12, 31, 13, 59, 59, 9999999), 0, 365},
      {Make(1999, 1, 1, 11, 0, 0), 5, 0},
      {Make(1970, 1, 1, 12, 0, 1), 4, 0},
      {Make(2100, 2, 28, 12, 0, 0), 0, 58},
  };
  for (const Case& c : cases) {
    const FileTime fileTime = ToFileTime(c.time);
    ASSERT_NE(fileTime, 0u) << c.time.year;
    TimeStamp back;
    SetFromFileTime(back, fileTime);
    EXPECT_TRUE(IsEqual(back, c.time)) << c.time.year << "-" << back.month << "-" << back.day << " " << back.hour;
    EXPECT_EQ(back.remainder, c.time.remainder);
    EXPECT_EQ(back.weekday, c.weekday) << c.time.year;
    EXPECT_EQ(back.dayOfYear, c.dayOfYear) << c.time.year;
  }
}

TEST(TimeStampTest, FieldsThatNameNoTimeGiveZero) {
  // The remainder 10000000 is a whole second, one past the largest valid value, and 1500 lies
  // before 1601, where file times begin.
  const TimeStamp cases[] = {
      Make(2001, 2, 29, 0, 0, 0), Make(2004, 13, 1, 0, 0, 0), Make(2004, 4, 31, 0, 0, 0),
      Make(2004, 1, 1, 24, 0, 0), Make(2004, 1, 1, 0, 60, 0), Make(2004, 1, 1, 0, 0, 60),
      Make(1500, 1, 1, 0, 0, 0),  Make(2004, 1, 1, 0, 0, 0, 10000000), Make(2004, 1, 0, 0, 0, 0),
  };
  for (const TimeStamp& t : cases) EXPECT_EQ(ToFileTime(t), 0u) << t.year << "-" << t.month << "-" << t.day;
}

TEST(TimeStampTest, ComparisonsSeeTheRemainder) {
  const TimeStamp early = Make(2010, 6, 1, 12, 0, 0, 100);
  const TimeStamp late = Make(2010, 6, 1, 12, 0, 0, 200);
  EXPECT_FALSE(IsEqual(early, late));
  EXPECT_TRUE(IsNewer(late, early));
  EXPECT_FALSE(IsNewer(early, late));
  EXPECT_TRUE(IsNewerOrEqual(late, early));
  EXPECT_TRUE(IsNewerOrEqual(early, early));
  EXPECT_FALSE(IsNewer(early, early));

  // An unset stamp converts to 0 and so sorts before the set one.
  const TimeStamp unset;
  EXPECT_FALSE(unset.IsSet());
  EXPECT_EQ(ToFileTime64(unset), 0u);
  EXPECT_TRUE(IsNewer(early, unset));
  EXPECT_FALSE(IsNewer(unset, early));
  EXPECT_EQ(ToFileTime64(late), ToFileTime(late));
}

#ifndef _WIN32
// Local time follows the rules of each date: summer and winter times of one zone convert with their own offsets.
TEST(TimeStampTest, LocalTimeFollowsTheZoneOfEachDate) {
  const char* saved = getenv("TZ");
  // setenv may invalidate the pointer from getenv, hence the copy; afterwards the pointer only
  // tells whether TZ was set.
  const std::string savedZone = saved != nullptr ? saved : "";
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  constexpr FileTime kSecond = 10000000;
  constexpr FileTime k1970 = 116444736000000000;
  struct Case {
    TimeStamp local;
    int64_t unixSeconds;
  };
  const Case cases[] = {
      {Make(2010, 7, 1, 12, 0, 0), 1277978400},  // 10:00 UTC, summer time
      {Make(2010, 1, 1, 12, 0, 0), 1262343600},  // 11:00 UTC, winter time
  };
  for (const Case& c : cases) {
    const FileTime fileTime = ToFileTime(c.local);
    EXPECT_EQ(fileTime, k1970 + static_cast<FileTime>(c.unixSeconds) * kSecond) << c.local.month;
    TimeStamp back;
    SetFromFileTime(back, fileTime);
    EXPECT_TRUE(IsEqual(back, c.local)) << c.local.month << ": " << back.hour;
  }
  if (saved != nullptr) {
    setenv("TZ", savedZone.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}
#endif

TEST(TimeStampTest, LeapYears) {
  struct Case {
    int year;
    bool leap;
  };
  const Case cases[] = {{1900, false}, {2000, true}, {2004, true}, {2100, false}, {2023, false}, {2400, true}};
  for (const Case& c : cases) EXPECT_EQ(IsLeapYear(c.year), c.leap) << c.year;
}

}  // namespace
