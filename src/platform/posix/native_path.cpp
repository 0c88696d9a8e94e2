/*
 * Turns the engine's names into POSIX paths and converts times between 1601-based 100-ns units and
 * timespec. Both NativePath forms end in the narrow one, which can refuse linked folders and
 * reports its reason through errno.
 */
#include "platform/posix/native_path.h"

#include <errno.h>
#include <string.h>

#include "platform/charset.h"

namespace {

constexpr int64_t kUnixEpoch = 11644473600;  // seconds from 1601 to 1970
constexpr int64_t kUnitsPerSecond = 10000000;

// Cuts the path at each slash in turn, asks lstat about that prefix and puts the slash back. The
// last component is not tested, and absolute paths are exempt.
bool HasLinkedFolder(char* path) {
  if (path[0] == '/') return false;
  for (char* p = path; *p != 0; ++p) {
    if (*p != '/' || p == path || p[-1] == '/') continue;
    *p = 0;
    struct stat info;
    const bool linked = lstat(path, &info) == 0 && S_ISLNK(info.st_mode);
    *p = '/';
    if (linked) return true;
  }
  return false;
}

}  // namespace

bool NativePath(const char* name, char* path, bool guardLinks) {
  const size_t length = strlen(name);
  if (length >= kNativePathSize) {
    errno = ENAMETOOLONG;
    return false;
  }
  // Running to i == length copies the terminator too.
  for (size_t i = 0; i <= length; ++i) path[i] = name[i] == '\\' ? '/' : name[i];
  if (guardLinks && HasLinkedFolder(path)) {
    errno = ELOOP;
    return false;
  }
  return true;
}

bool NativePath(const SystemName& name, char* path, bool guardLinks) {
  if (name.wide == nullptr) return NativePath(name.narrow, path, guardLinks);
  // Only a test that pretends to run on the NT family gets here.
  char narrow[kNativePathSize];
  if (!WideToAnsi(name.wide, narrow, sizeof narrow)) {
    errno = ENAMETOOLONG;
    return false;
  }
  return NativePath(narrow, path, guardLinks);
}

FileTime FileTimeOf(const timespec& time) {
  const int64_t seconds = static_cast<int64_t>(time.tv_sec) + kUnixEpoch;
  // Times before 1601 have no FileTime and become 0.
  if (seconds < 0) return 0;
  return static_cast<FileTime>(seconds) * kUnitsPerSecond + static_cast<FileTime>(time.tv_nsec / 100);
}

timespec TimespecOf(FileTime time) {
  timespec result;
  // Times before 1970 give negative seconds.
  result.tv_sec = static_cast<time_t>(static_cast<int64_t>(time / kUnitsPerSecond) - kUnixEpoch);
  result.tv_nsec = static_cast<long>(time % kUnitsPerSecond) * 100;
  return result;
}
