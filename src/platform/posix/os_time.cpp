// Local time on POSIX follows the time-zone rules of each date (localtime_r and mktime).
#include <errno.h>
#include <time.h>

#include "platform/os_calls.h"

namespace {

constexpr int64_t kUnixEpoch = 11644473600;  // seconds from 1601 to 1970
constexpr uint64_t kUnitsPerSecond = 10000000;

}  // namespace

bool OsUtcToLocal(FileTime utc, FileTime* local) {
  const time_t seconds = static_cast<time_t>(static_cast<int64_t>(utc / kUnitsPerSecond) - kUnixEpoch);
  struct tm fields;
  if (localtime_r(&seconds, &fields) == nullptr) return false;
  const int64_t shift = static_cast<int64_t>(fields.tm_gmtoff) * static_cast<int64_t>(kUnitsPerSecond);
  if (shift < 0 && utc < static_cast<uint64_t>(-shift)) return false;
  *local = utc + static_cast<uint64_t>(shift);
  return true;
}

bool OsLocalToUtc(FileTime local, FileTime* utc) {
  // The local time is spelled out as if it were UTC, then mktime finds the moment that shows it locally.
  const time_t asIfUtc = static_cast<time_t>(static_cast<int64_t>(local / kUnitsPerSecond) - kUnixEpoch);
  struct tm fields;
  if (gmtime_r(&asIfUtc, &fields) == nullptr) return false;
  fields.tm_isdst = -1;
  errno = 0;
  const time_t seconds = mktime(&fields);
  // -1 is also a valid moment, one second before 1970.
  if (seconds == static_cast<time_t>(-1) && errno != 0) return false;
  const int64_t total = static_cast<int64_t>(seconds) + kUnixEpoch;
  if (total < 0) return false;
  *utc = static_cast<uint64_t>(total) * kUnitsPerSecond + local % kUnitsPerSecond;
  return true;
}
