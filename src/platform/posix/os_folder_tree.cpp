/*
 * Handles the current folder and creates, renames and removes folders. RemoveFolderTree opens the
 * top folder and lets EmptyFolderAt work down through descriptors, looking up each entry relative
 * to its open parent, and then removes the emptied folder by path. One failure does not stop the
 * rest from being removed, but it makes the result false.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/charset.h"
#include "platform/folder_tree.h"
#include "platform/posix/native_path.h"

namespace {

// Removes what the folder (open as folderFd) holds, never following a link: a link is unlinked as a name.
bool EmptyFolderAt(int folderFd) {
  // closedir also closes the descriptor the listing was made from, so it gets a duplicate;
  // folderFd stays open for the calls below and remains the caller's to close.
  DIR* listing = fdopendir(dup(folderFd));
  if (listing == nullptr) return false;
  bool ok = true;
  while (dirent* entry = readdir(listing)) {
    const char* name = entry->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    struct stat info;
    if (fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = false;
      continue;
    }
    if (S_ISDIR(info.st_mode)) {
      // O_NOFOLLOW makes this fail if the folder was swapped for a link after the status check.
      const int inner = openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (inner < 0) {
        ok = false;
        continue;
      }
      // A folder without write permission cannot lose its entries.
      fchmod(inner, info.st_mode | S_IRWXU);
      // The call stands before ok, so that an earlier failure does not skip this subfolder.
      ok = EmptyFolderAt(inner) && ok;
      close(inner);
      if (unlinkat(folderFd, name, AT_REMOVEDIR) != 0) ok = false;
    } else if (unlinkat(folderFd, name, 0) != 0) {
      ok = false;
    }
  }
  closedir(listing);
  return ok;
}

}  // namespace

bool CurrentFolder(char* folder, size_t size) { return getcwd(folder, size) != nullptr; }

bool EnterFolder(const char* folder) {
  char path[kNativePathSize];
  return NativePath(folder, path, false) && chdir(path) == 0;
}

// Fails when the name already exists, so true means this call made the folder, open to its owner
// only.
bool CreatePrivateFolder(const char* name) {
  char path[kNativePathSize];
  return NativePath(name, path, false) && mkdir(path, 0700) == 0;
}

bool RemoveFolderTree(const char* name) {
  char path[kNativePathSize];
  if (!NativePath(name, path, true)) return false;
  struct stat info;
  if (lstat(path, &info) != 0) return false;
  if (!S_ISDIR(info.st_mode)) return unlink(path) == 0;
  const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const bool emptied = EmptyFolderAt(fd);
  close(fd);
  return rmdir(path) == 0 && emptied;
}

bool RemoveEmptyFolder(const char* name) {
  char path[kNativePathSize];
  return NativePath(name, path, false) && rmdir(path) == 0;
}

bool MoveAsideForDeletion(const char* name, const char* newName) {
  char from[kNativePathSize];
  char to[kNativePathSize];
  return NativePath(name, from, true) && NativePath(newName, to, true) && rename(from, to) == 0;
}

// rename replaces an existing target in one step, but cannot move between file systems.
bool MoveOverFile(const char* from, const char* to) {
  char source[kNativePathSize];
  char target[kNativePathSize];
  return NativePath(from, source, true) && NativePath(to, target, true) && rename(source, target) == 0;
}
