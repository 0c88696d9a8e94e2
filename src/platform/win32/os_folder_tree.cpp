#include <windows.h>
#include <stdio.h>
#include <string.h>

#include "platform/folder_tree.h"
#include "platform/paths.h"
#include "platform/system_name.h"
#include "platform/win32/entry_links.h"

namespace {

bool RemoveEntry(const char* path, DWORD attributes);

// Removes everything the folder holds; false when something remains.
bool EmptyFolder(const char* folder) {
  char mask[kPathSize];
  if (snprintf(mask, sizeof mask, "%s\\*", folder) >= static_cast<int>(sizeof mask)) return false;
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA(mask, &found);
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  bool emptied = true;
  do {
    if (strcmp(found.cFileName, ".") == 0 || strcmp(found.cFileName, "..") == 0) continue;
    char path[kPathSize];
    if (snprintf(path, sizeof path, "%s\\%s", folder, found.cFileName) >= static_cast<int>(sizeof path)) {
      emptied = false;
      continue;
    }
    emptied = RemoveEntry(path, found.dwFileAttributes) && emptied;
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return emptied;
}

// A link is removed as a link and never entered; a folder goes with all it holds; a read-only entry goes too.
bool RemoveEntry(const char* path, DWORD attributes) {
  const SystemName name(path, nullptr);
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || LeadsElsewhere(name)) return RemoveLinkItself(name);
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY);
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return DeleteFileA(path) != FALSE;
  const bool emptied = EmptyFolder(path);
  return RemoveDirectoryA(path) != FALSE && emptied;
}

}  // namespace

bool CurrentFolder(char* folder, size_t size) {
  const DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(size), folder);
  return length != 0 && length < size;
}

bool EnterFolder(const char* folder) { return SetCurrentDirectoryA(folder) != FALSE; }

bool CreatePrivateFolder(const char* name) { return CreateDirectoryA(name, nullptr) != FALSE; }

bool RemoveFolderTree(const char* name) {
  const DWORD attributes = GetFileAttributesA(name);
  return attributes != INVALID_FILE_ATTRIBUTES && RemoveEntry(name, attributes);
}

bool RemoveEmptyFolder(const char* name) { return RemoveDirectoryA(name) != FALSE; }

bool MoveAsideForDeletion(const char* name, const char* newName) {
  // A link is never moved: where the system cannot tell it apart, the move would take what it points at.
  if (LeadsElsewhere(SystemName(name, nullptr))) return false;
  if (!MoveFileA(name, newName)) return false;
  MoveFileExA(newName, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  return true;
}

bool MoveOverFile(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
