/*
 * Turns a small file that holds a link target into the symbolic link itself. The text is read and
 * checked in full before the file is unlinked, which must come first because symlink fails while
 * the name exists.
 */
#include "platform/symbolic_link.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/native_path.h"
#include "platform/times.h"

bool ReplaceWithSymbolicLink(const char* name, const TimeStamp* modification) {
  char path[kNativePathSize];
  if (!NativePath(name, path, true)) return false;
  const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  char target[kNativePathSize];
  const ssize_t length = read(fd, target, sizeof target);
  close(fd);
  // An empty text or one that fills the buffer (or holds a zero byte) is no link target.
  if (length <= 0 || length >= static_cast<ssize_t>(sizeof target)) return false;
  for (ssize_t i = 0; i < length; ++i) {
    if (target[i] == 0) return false;
  }
  target[length] = 0;
  if (unlink(path) != 0) return false;
  if (symlink(target, path) != 0) return false;
  if (modification != nullptr) {
    FileTime fileTimes[3];
    const FileTime* used[3];
    ToFileTimes(modification, nullptr, nullptr, fileTimes, used);  // creation, access, modification
    if (used[2] != nullptr) {
      timespec times[2];
      // UTIME_OMIT keeps the access time and makes utimensat ignore tv_sec, which is therefore
      // left unset.
      times[0].tv_nsec = UTIME_OMIT;
      times[1] = TimespecOf(*used[2]);
      // The flag dates the link itself rather than its target; a failure here does not change the
      // result.
      utimensat(AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW);
    }
  }
  return true;
}
