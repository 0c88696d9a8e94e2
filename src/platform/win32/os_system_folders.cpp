/*
 * Finds the standard folders of Windows and fills the caller's buffer only when the whole path
 * fits. ProgramFilesFolder reads the registry and SystemTempFolder asks the system, both adding a
 * missing closing backslash; SpecialFolderPath resolves a shell folder id and adds none.
 */
#include <windows.h>
#include <shlobj.h>
#include <stdio.h>

#include "platform/system_folders.h"

bool ProgramFilesFolder(char* folder, size_t size) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS) {
    return false;
  }
  char value[1024];
  DWORD length = sizeof value - 1;
  DWORD type = 0;
  const bool read = RegQueryValueExA(key, "ProgramFilesDir", nullptr, &type, reinterpret_cast<BYTE*>(value),
                                     &length) == ERROR_SUCCESS;
  RegCloseKey(key);
  if (!read) return false;
  value[length < sizeof value ? length : sizeof value - 1] = 0;
  size_t n = strlen(value);
  if (n > 0 && value[n - 1] != '\\' && n + 1 < sizeof value) {
    value[n++] = '\\';
    value[n] = 0;
  }
  // Here n counts the added backslash but not the zero: C:\Programs grows from 11 to 12 characters
  // and needs a size of 13.
  if (n >= size) return false;
  memcpy(folder, value, n + 1);
  return true;
}

bool HomeFolder(char*, size_t) { return false; }

bool SystemTempFolder(char* folder, size_t size) {
  // With MAX_PATH at 260, an accepted length is at most 260, which leaves the last two bytes for
  // the backslash and the zero.
  char path[MAX_PATH + 2];
  const DWORD length = GetTempPathA(sizeof path - 1, path);
  if (length == 0 || length >= sizeof path - 1) return false;
  if (path[length - 1] != '\\') {
    path[length] = '\\';
    path[length + 1] = 0;
  }
  if (strlen(path) >= size) return false;
  strcpy(folder, path);
  return true;
}

bool SpecialFolderPath(int folderId, char* path, size_t size) {
  LPITEMIDLIST items = nullptr;
  if (SHGetSpecialFolderLocation(nullptr, folderId, &items) != S_OK || items == nullptr) return false;
  char found[MAX_PATH];
  const bool ok = SHGetPathFromIDListA(items, found) != FALSE;
  // The shell allocated the list, and it is freed whether or not a path was found.
  CoTaskMemFree(items);
  if (!ok || strlen(found) >= size) return false;
  strcpy(path, found);
  return true;
}
