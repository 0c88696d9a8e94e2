#include <windows.h>
#include <shellapi.h>
#include <string.h>

#include "platform/folder_tree.h"

bool CurrentFolder(char* folder, size_t size) {
  const DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(size), folder);
  return length != 0 && length < size;
}

bool EnterFolder(const char* folder) { return SetCurrentDirectoryA(folder) != FALSE; }

bool CreatePrivateFolder(const char* name) { return CreateDirectoryA(name, nullptr) != FALSE; }

bool RemoveFolderTree(const char* name) {
  // The shell's delete takes a list of names ended by two zero bytes.
  char list[MAX_PATH * 4 + 2];
  const size_t length = strlen(name);
  if (length + 2 > sizeof list) return false;
  memcpy(list, name, length);
  list[length] = 0;
  list[length + 1] = 0;
  SHFILEOPSTRUCTA operation = {};
  operation.wFunc = FO_DELETE;
  operation.pFrom = list;
  operation.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
  return SHFileOperationA(&operation) == 0;
}

bool RemoveEmptyFolder(const char* name) { return RemoveDirectoryA(name) != FALSE; }

bool MoveAsideForDeletion(const char* name, const char* newName) {
  if (!MoveFileA(name, newName)) return false;
  MoveFileExA(newName, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  return true;
}

bool MoveOverFile(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
