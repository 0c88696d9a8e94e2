/*
 * Converts between UTC file times, local calendar fields and packed DOS dates by counting days
 * from 1601. Reading a file time shifts it to local time first and then splits it into fields; the
 * way back checks the fields, rebuilds the local count and shifts that to UTC. A file time of 0
 * means no usable time throughout, and the ordering of records relies on it. Nothing is kept
 * between calls.
 */
#include "platform/times.h"

#include "platform/os_calls.h"

namespace {

constexpr int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr uint64_t kUnitsPerSecond = 10000000;
constexpr uint64_t kUnitsPerDay = kUnitsPerSecond * 86400;
// The last year a system file time can name.
constexpr int32_t kLastYear = 30827;

int DaysIn(int32_t year, int32_t month) {
  // The month indexes the table unchecked, so callers must pass 1 to 12.
  return month == 2 && IsLeapYear(year) ? 29 : kDaysInMonth[month - 1];
}

int DaysBeforeMonth(int32_t year, int32_t month) {
  int days = 0;
  for (int m = 1; m < month; ++m) days += kDaysInMonth[m - 1];
  if (month > 2 && IsLeapYear(year)) ++days;
  return days;
}

// Days from 1601-01-01 to 1 January of the year.
int64_t DaysBeforeYear(int32_t year) {
  const int64_t y = year - 1601;
  // 1601 opens a 400-year cycle, so plain divisions count the leap days of the years already past:
  // for 1605, y is 4 and the sum is 1460 + 1 = 1461, which includes 29 February 1604.
  return y * 365 + y / 4 - y / 100 + y / 400;
}

// The calendar fields of a file time, without a shift between UTC and local time.
void FieldsOf(FileTime time, TimeStamp& fields) {
  int64_t days = static_cast<int64_t>(time / kUnitsPerDay);
  uint64_t inDay = time % kUnitsPerDay;
  fields.weekday = static_cast<int32_t>((days + 1) % 7);  // 1601-01-01 was a Monday
  // No year is longer than 366 days, so this first guess is never too late and the loop need only
  // step forward. Day 365 guesses 1601, then moves to 1602 because exactly 365 days precede it.
  int32_t year = 1601 + static_cast<int32_t>(days / 366);
  while (DaysBeforeYear(year + 1) <= days) ++year;
  days -= DaysBeforeYear(year);
  fields.year = year;
  fields.dayOfYear = static_cast<int32_t>(days);
  int32_t month = 1;
  // The day count is zero-based here: day 31 of the year uses up January's 31 days and leaves 0,
  // which becomes 1 February.
  while (days >= DaysIn(year, month)) {
    days -= DaysIn(year, month);
    ++month;
  }
  fields.month = month;
  fields.day = static_cast<int32_t>(days) + 1;
  fields.remainder = static_cast<int32_t>(inDay % kUnitsPerSecond);
  const uint32_t seconds = static_cast<uint32_t>(inDay / kUnitsPerSecond);
  fields.hour = static_cast<int32_t>(seconds / 3600);
  fields.minute = static_cast<int32_t>(seconds / 60 % 60);
  fields.second = static_cast<int32_t>(seconds % 60);
}

// False for fields that name no time, as the system's own conversion refuses them.
bool FileTimeOfFields(const TimeStamp& fields, FileTime* time) {
  // The month is tested before DaysIn uses it as an index, so the order of these conditions
  // matters.
  if (fields.year < 1601 || fields.year > kLastYear || fields.month < 1 || fields.month > 12 || fields.day < 1 ||
      fields.day > DaysIn(fields.year, fields.month) || fields.hour < 0 || fields.hour > 23 || fields.minute < 0 ||
      fields.minute > 59 || fields.second < 0 || fields.second > 59) {
    return false;
  }
  const int64_t days = DaysBeforeYear(fields.year) + DaysBeforeMonth(fields.year, fields.month) + fields.day - 1;
  *time = static_cast<uint64_t>(days) * kUnitsPerDay +
          static_cast<uint64_t>(fields.hour * 3600 + fields.minute * 60 + fields.second) * kUnitsPerSecond;
  return true;
}

}  // namespace

void SetFromFileTime(TimeStamp& time, FileTime fileTime) {
  FileTime local;
  // The upper limit keeps the year within what FileTimeOfFields accepts. A time past it, or one
  // that cannot be shifted, leaves the record wholly unset rather than half filled.
  if (!OsUtcToLocal(fileTime, &local) || local / kUnitsPerDay >= static_cast<uint64_t>(DaysBeforeYear(kLastYear + 1))) {
    time = TimeStamp();
    return;
  }
  FieldsOf(local, time);
}

FileTime ToFileTime(const TimeStamp& time) {
  FileTime local;
  // The remainder comes from a file time or is 0; a damaged one must not carry into the next second.
  if (time.remainder < 0 || time.remainder >= static_cast<int32_t>(kUnitsPerSecond)) return 0;
  if (!FileTimeOfFields(time, &local)) return 0;
  local += static_cast<uint32_t>(time.remainder);
  FileTime utc;
  return OsLocalToUtc(local, &utc) ? utc : 0;
}

void ToFileTimes(const TimeStamp* modification, const TimeStamp* creation, const TimeStamp* access,
                 FileTime times[3], const FileTime* used[3]) {
  const TimeStamp* given[3] = {creation, access, modification};
  for (int i = 0; i < 3; ++i) {
    used[i] = nullptr;
    if (given[i] != nullptr && given[i]->IsSet()) {
      times[i] = ToFileTime(*given[i]);
      // The pointer leads into the caller's array, which must outlive its use. A set record that
      // converts to 0 stays null like a missing one.
      if (times[i] != 0) used[i] = &times[i];
    }
  }
}

uint64_t ToFileTime64(const TimeStamp& time) { return time.IsSet() ? ToFileTime(time) : 0; }

bool IsEqual(const TimeStamp& a, const TimeStamp& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
         a.second == b.second && a.remainder == b.remainder;
}

// Both sides are compared as UTC, and a record with invalid fields counts as 0, so it is never
// newer than anything.
bool IsNewer(const TimeStamp& a, const TimeStamp& b) { return ToFileTime64(a) > ToFileTime64(b); }

// Two unset records count as equal here, so the result for them is true.
bool IsNewerOrEqual(const TimeStamp& a, const TimeStamp& b) { return IsNewer(a, b) || IsEqual(a, b); }

// Seconds are halved to fit five bits, so an odd second is rounded down: 59 is stored as 29 and
// reads back as 58. Midnight on 1 January 1980 gives 0x00210000. The seven year bits reach from
// 1980 to 2107.
uint32_t DosTimeOf(const TimeStamp& time) {
  return static_cast<uint32_t>(time.second / 2) | static_cast<uint32_t>(time.minute) << 5 |
         static_cast<uint32_t>(time.hour) << 11 | static_cast<uint32_t>(time.day) << 16 |
         static_cast<uint32_t>(time.month) << 21 | static_cast<uint32_t>(time.year - 1980) << 25;
}

// The fields are taken unchecked: a value of 0 gives month 0 and day 0 in 1980, which counts as
// set but which ToFileTime turns into 0.
void SetFromDosTime(TimeStamp& time, uint32_t dosTime) {
  time.second = static_cast<int32_t>(dosTime & 0x1F) * 2;
  time.minute = static_cast<int32_t>(dosTime >> 5 & 0x3F);
  time.hour = static_cast<int32_t>(dosTime >> 11 & 0x1F);
  time.day = static_cast<int32_t>(dosTime >> 16 & 0x1F);
  time.month = static_cast<int32_t>(dosTime >> 21 & 0x0F);
  time.year = static_cast<int32_t>(dosTime >> 25) + 1980;
  time.remainder = 0;
}

bool IsLeapYear(int32_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }
