/*
 * Answers questions about an entry through its native path. The mode comes from lstat and so
 * describes a link itself, while the identity comes from stat, so a link and its target give the
 * same pair.
 */
#include "platform/unix_entries.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/native_path.h"

uint8_t PackingHostSystem() { return 3; }

bool ReadUnixMode(const char* name, uint32_t* mode) {
  char path[kNativePathSize];
  struct stat info;
  if (!NativePath(name, path, false) || lstat(path, &info) != 0) return false;
  *mode = static_cast<uint32_t>(info.st_mode);
  return true;
}

bool ReadLinkText(const char* name, char* text, size_t size) {
  char path[kNativePathSize];
  if (size == 0 || !NativePath(name, path, false)) return false;
  const ssize_t length = readlink(path, text, size);
  // A length equal to size may mean a cut target, so it is refused, which also leaves room for the
  // zero.
  if (length < 0 || static_cast<size_t>(length) >= size) return false;
  text[length] = 0;
  return true;
}

bool ReadFileIdentity(const char* name, uint64_t identity[2]) {
  char path[kNativePathSize];
  struct stat info;
  if (!NativePath(name, path, false) || stat(path, &info) != 0) return false;
  identity[0] = static_cast<uint64_t>(info.st_dev);
  identity[1] = static_cast<uint64_t>(info.st_ino);
  return true;
}
