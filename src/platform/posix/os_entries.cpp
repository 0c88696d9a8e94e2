// Attributes on POSIX: read-only is the absence of every write bit, the folder bit comes from the file type, and a
// symbolic link is reported as a link and never changed or entered.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os_calls.h"
#include "platform/posix/native_path.h"

namespace {

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// The write bits a new file of this user gets.
mode_t UsualWriteBits() {
  const mode_t mask = umask(0);
  umask(mask);
  return (kWriteBits & ~mask) | S_IWUSR;
}

// The native path and status of an entry whose mode may be changed: a symbolic link is refused (ELOOP), since
// chmod would change what it points at.
bool StatChangeable(const SystemName& name, char* path, struct stat* info) {
  if (!NativePath(name, path, true) || lstat(path, info) != 0) return false;
  if (S_ISLNK(info->st_mode)) {
    errno = ELOOP;
    return false;
  }
  return true;
}

}  // namespace

uint32_t OsReadAttributes(const SystemName& name) {
  char path[kNativePathSize];
  struct stat info;
  if (!NativePath(name, path, true) || lstat(path, &info) != 0) return kNoAttributes;
  if (S_ISLNK(info.st_mode)) return AttrLink | AttrArchive;
  uint32_t attributes = S_ISDIR(info.st_mode) ? AttrFolder : AttrArchive;
  if ((info.st_mode & kWriteBits) == 0) attributes |= AttrReadOnly;
  return attributes;
}

bool OsWriteAttributes(const SystemName& name, uint32_t attributes) {
  char path[kNativePathSize];
  struct stat info;
  if (!StatChangeable(name, path, &info)) return false;
  mode_t mode = info.st_mode & 07777;
  if ((attributes & AttrReadOnly) != 0) {
    mode &= ~kWriteBits;
  } else if ((mode & kWriteBits) == 0) {
    mode |= UsualWriteBits();
  }
  // A file of another owner whose bits stay as they are is no failure.
  return mode == (info.st_mode & 07777) || chmod(path, mode) == 0;
}

bool OsWriteUnixMode(const SystemName& name, uint32_t mode) {
  char path[kNativePathSize];
  struct stat info;
  if (!StatChangeable(name, path, &info)) return false;
  // Restored permissions never grant more than the user's umask lets new files have, as for any file the user
  // creates; set-id and sticky bits are never restored.
  const mode_t creationMask = umask(0);
  umask(creationMask);
  return chmod(path, static_cast<mode_t>(mode & 0777) & ~creationMask) == 0;
}

int OsCreateFolder(const SystemName& name) {
  char path[kNativePathSize];
  if (!NativePath(name, path, true)) return FolderFailed;
  if (mkdir(path, 0777) == 0) return FolderCreated;
  return errno == ENOENT || errno == ENOTDIR ? FolderParentMissing : FolderFailed;
}

bool OsFolderTimesSupported() { return true; }

bool OsSetFolderTimes(const char* name, const FileTime*, const FileTime* access, const FileTime* modification) {
  char path[kNativePathSize];
  if (!NativePath(name, path, true)) return false;
  timespec times[2];
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_nsec = UTIME_OMIT;
  if (access != nullptr) times[0] = TimespecOf(*access);
  if (modification != nullptr) times[1] = TimespecOf(*modification);
  return utimensat(AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool OsFullPath(const char* source, char* destination) {
  char path[kNativePathSize];
  if (!NativePath(source, path, false)) return false;
  if (path[0] == '/') {
    if (strlen(path) >= 1024) return false;
    strcpy(destination, path);
    return true;
  }
  char folder[PATH_MAX];
  if (getcwd(folder, sizeof folder) == nullptr) return false;
  size_t length = strlen(folder);
  if (length + 1 + strlen(path) >= 1024) return false;
  if (length == 0 || folder[length - 1] != '/') folder[length++] = '/';
  memcpy(destination, folder, length);
  strcpy(destination + length, path);
  return true;
}
