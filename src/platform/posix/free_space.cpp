/*
 * Reports the space unprivileged users may fill, climbing to parent folders until statvfs answers,
 * so a folder not created yet still gets a figure.
 */
#include "platform/free_space.h"

#include <string.h>
#include <sys/statvfs.h>

bool FreeSpaceAt(const char* folder, int64_t* bytes) {
  char path[4096];
  if (strlen(folder) >= sizeof path) return false;
  strcpy(path, folder[0] != 0 ? folder : ".");
  for (;;) {
    struct statvfs info;
    if (statvfs(path, &info) == 0) {
      // A file system without blocks (/proc and the like) says nothing about space.
      if (info.f_blocks == 0) return false;
      *bytes = static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
      return true;
    }
    // "out/a/b" is followed by "out/a", "out" and ".".
    char* slash = strrchr(path, '/');
    if (slash == nullptr) {
      strcpy(path, ".");
    } else if (slash == path) {
      path[1] = 0;
    } else {
      *slash = 0;
    }
    // "." and "/" have no parent to try, so their answer is final.
    if (strcmp(path, ".") == 0 || strcmp(path, "/") == 0) {
      if (statvfs(path, &info) != 0 || info.f_blocks == 0) return false;
      *bytes = static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
      return true;
    }
  }
}
