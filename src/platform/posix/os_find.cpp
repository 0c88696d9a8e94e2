// Directory search on POSIX: the mask's folder is read with readdir and the name part is matched the way the
// Windows search does it, ignoring case. A mask without wildcards looks up that one entry.
#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "platform/charset.h"
#include "platform/os_calls.h"
#include "platform/paths.h"
#include "platform/posix/native_path.h"

namespace {

// One malloc block whose address is the SearchHandle; OsFindClose frees it. folderPath keeps its
// trailing slash, or is empty for a mask without a folder part, so an entry's name can be appended
// directly.
struct Search {
  DIR* folder;  // null for a single lookup
  char folderPath[kNativePathSize];
  char pattern[kNativePathSize];
};

// Reads errno, so it has to be asked right after the failed call, before another one can change
// it.
bool NothingThere() { return errno == ENOENT || errno == ENOTDIR; }

bool Describe(const char* path, const char* name, OsFoundEntry& found) {
  struct stat info;
  if (lstat(path, &info) != 0) return false;
  CopyBounded(found.name, name, sizeof found.name);
  found.wideName[0] = 0;
  found.isWide = false;
  // Only a regular file reports its size; folders, links and devices count as 0.
  found.size = S_ISREG(info.st_mode) ? static_cast<uint64_t>(info.st_size) : 0;
  if (S_ISLNK(info.st_mode)) {
    found.attributes = AttrLink | AttrArchive;
  } else {
    found.attributes = S_ISDIR(info.st_mode) ? AttrFolder : AttrArchive;
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) found.attributes |= AttrReadOnly;
  }
  found.creation = FileTimeOf(info.st_ctim);
  found.access = FileTimeOf(info.st_atim);
  found.modification = FileTimeOf(info.st_mtim);
  found.shortName[0] = 0;
  return true;
}

// The next matching entry of an open folder.
bool ReadMatch(Search& search, OsFoundEntry& found, bool* error) {
  for (;;) {
    // readdir returns null both at the end and on failure, and only a changed errno tells the two
    // apart.
    errno = 0;
    const dirent* item = readdir(search.folder);
    if (item == nullptr) {
      if (errno != 0) *error = true;
      return false;
    }
    if (!MatchWildcard(search.pattern, item->d_name, false)) continue;
    char path[kNativePathSize];
    const size_t folderLength = strlen(search.folderPath);
    // The >= leaves room for the terminating zero; an entry whose path would not fit is skipped
    // without an error.
    if (folderLength + strlen(item->d_name) >= sizeof path) continue;
    memcpy(path, search.folderPath, folderLength);
    strcpy(path + folderLength, item->d_name);
    // An entry that went away since it was listed is passed over.
    if (Describe(path, item->d_name, found)) return true;
  }
}

}  // namespace

SearchHandle OsFindFirst(const SystemName& mask, OsFoundEntry& found, bool* error) {
  char path[kNativePathSize];
  if (!NativePath(mask, path, false)) {
    *error = true;
    return 0;
  }
  Search* search = static_cast<Search*>(malloc(sizeof(Search)));
  if (search == nullptr) {
    *error = true;
    return 0;
  }
  char* slash = strrchr(path, '/');
  const char* pattern = slash != nullptr ? slash + 1 : path;
  // The slash stays with the folder: "/a/b*" gives folderLength 3, folderPath "/a/" and pattern
  // "b*". Without a slash the length is 0 and the whole path is the pattern.
  const size_t folderLength = static_cast<size_t>(pattern - path);
  memcpy(search->folderPath, path, folderLength);
  search->folderPath[folderLength] = 0;
  strcpy(search->pattern, pattern);
  search->folder = nullptr;
  if (strpbrk(pattern, "*?") == nullptr) {
    // The handle returned here has a null folder, so OsFindNext ends the search at once.
    if (pattern[0] != 0 && Describe(path, pattern, found)) return reinterpret_cast<SearchHandle>(search);
    if (pattern[0] != 0 && !NothingThere()) *error = true;
    free(search);
    return 0;
  }
  search->folder = opendir(folderLength != 0 ? search->folderPath : ".");
  if (search->folder != nullptr && ReadMatch(*search, found, error)) return reinterpret_cast<SearchHandle>(search);
  // Only a failed opendir is judged here, since ReadMatch has already set *error for its own
  // failures. A missing folder counts as no match, not as an error.
  if (search->folder == nullptr && !NothingThere()) *error = true;
  OsFindClose(reinterpret_cast<SearchHandle>(search));
  return 0;
}

bool OsFindNext(SearchHandle handle, const SystemName&, OsFoundEntry& found, bool* error) {
  Search* search = reinterpret_cast<Search*>(handle);
  return search->folder != nullptr && ReadMatch(*search, found, error);
}

void OsFindClose(SearchHandle handle) {
  Search* search = reinterpret_cast<Search*>(handle);
  if (search->folder != nullptr) closedir(search->folder);
  free(search);
}
