/*
 * Does file input and output directly on POSIX descriptors, with the descriptor number itself as
 * the handle. Names go through NativePath first, and a name it refuses fails before any system
 * call. Reads, writes and truncation work at the descriptor's current offset, which OsSeekFile
 * moves, so the order of calls matters.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os_calls.h"
#include "platform/posix/native_path.h"

FileHandle OsOpenFile(const SystemName& name, bool update, bool) {
  char path[kNativePathSize];
  if (!NativePath(name, path, false)) return kInvalidHandle;
  const int fd = open(path, (update ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return kInvalidHandle;
  // A folder is not a file to read, as on Windows.
  struct stat info;
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(fd);
    errno = EISDIR;
    return kInvalidHandle;
  }
  return fd;
}

FileHandle OsCreateFile(const SystemName& name) {
  char path[kNativePathSize];
  if (!NativePath(name, path, true)) return kInvalidHandle;
  // Never through a symbolic link: a planted link must not send the output elsewhere.
  const int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  return fd < 0 ? kInvalidHandle : fd;
}

bool OsCloseFile(FileHandle handle) {
  // Linux releases the descriptor even when close reports EINTR.
  return close(static_cast<int>(handle)) == 0 || errno == EINTR;
}

// May return fewer bytes than asked for, and 0 at the end of the file; only a read interrupted by
// a signal is repeated.
int32_t OsReadFile(FileHandle handle, void* buffer, int32_t size) {
  for (;;) {
    const ssize_t count = read(static_cast<int>(handle), buffer, static_cast<size_t>(size));
    if (count >= 0) return static_cast<int32_t>(count);
    if (errno != EINTR) return -1;
  }
}

bool OsWriteFile(FileHandle handle, const void* buffer, int32_t size, int32_t* written) {
  const char* data = static_cast<const char*>(buffer);
  int32_t done = 0;
  while (done < size) {
    // One write may take only part of the data: with size 10 and 6 bytes taken, the next round
    // passes data + 6 and the remaining 4.
    const ssize_t count = write(static_cast<int>(handle), data + done, static_cast<size_t>(size - done));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      // A write that returns 0 sets no errno, so one is supplied here for the failure; going round
      // again could loop forever.
      if (count == 0) errno = ENOSPC;
      *written = done;
      return false;
    }
    done += static_cast<int32_t>(count);
  }
  *written = done;
  return true;
}

bool OsSeekFile(FileHandle handle, int64_t offset, int origin, int64_t* position) {
  const int whence = origin == SeekFromCurrent ? SEEK_CUR : origin == SeekFromEnd ? SEEK_END : SEEK_SET;
  const off_t moved = lseek(static_cast<int>(handle), static_cast<off_t>(offset), whence);
  if (moved < 0) return false;
  *position = moved;
  return true;
}

// The file ends at the current offset afterwards: at offset 100, a file of 250 bytes loses its
// last 150.
bool OsTruncateFile(FileHandle handle) {
  const off_t position = lseek(static_cast<int>(handle), 0, SEEK_CUR);
  return position >= 0 && ftruncate(static_cast<int>(handle), position) == 0;
}

bool OsSetFileTimes(FileHandle handle, const FileTime*, const FileTime* access, const FileTime* modification) {
  // The system keeps no creation time that a program could set.
  timespec times[2];
  // UTIME_OMIT leaves that time as it is, so a null pointer means unchanged.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_nsec = UTIME_OMIT;
  if (access != nullptr) times[0] = TimespecOf(*access);
  if (modification != nullptr) times[1] = TimespecOf(*modification);
  return futimens(static_cast<int>(handle), times) == 0;
}

bool OsIsStreamDevice(FileHandle handle) {
  struct stat info;
  if (fstat(static_cast<int>(handle), &info) != 0) return false;
  return S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
}

FileHandle OsStandardOutput() { return STDOUT_FILENO; }

bool OsDeleteFile(const SystemName& name) {
  char path[kNativePathSize];
  return NativePath(name, path, true) && unlink(path) == 0;
}
