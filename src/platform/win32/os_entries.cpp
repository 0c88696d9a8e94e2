#include <windows.h>

#include "platform/os_calls.h"
#include "platform/win32/entry_links.h"
#include "platform/win32/file_time.h"

uint32_t OsReadAttributes(const SystemName& name) {
  return name.wide != nullptr ? GetFileAttributesW(AsWin(name.wide)) : GetFileAttributesA(name.narrow);
}

bool OsWriteAttributes(const SystemName& name, uint32_t attributes) {
  // Most entries already have the attributes they are given (a file just made has the archive bit alone).
  if (OsReadAttributes(name) == attributes) return true;
  // The attributes of a link would be set on what it points at wherever the system cannot tell the two apart.
  if (LeadsElsewhere(name)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return (name.wide != nullptr ? SetFileAttributesW(AsWin(name.wide), attributes)
                               : SetFileAttributesA(name.narrow, attributes)) != 0;
}

bool OsWriteUnixMode(const SystemName&, uint32_t) { return true; }

int OsCreateFolder(const SystemName& name) {
  const BOOL created = name.wide != nullptr ? CreateDirectoryW(AsWin(name.wide), nullptr)
                                            : CreateDirectoryA(name.narrow, nullptr);
  if (created) return FolderCreated;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FolderParentMissing : FolderFailed;
}

// The older family cannot open a folder to set its times.
bool OsFolderTimesSupported() { return WideCallsAvailable(); }

bool OsSetFolderTimes(const char* name, const FileTime* creation, const FileTime* access,
                      const FileTime* modification) {
  const HANDLE folder = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  const bool set = OsSetFileTimes(reinterpret_cast<FileHandle>(folder), creation, access, modification);
  CloseHandle(folder);
  return set;
}

bool OsFullPath(const char* source, char* destination) {
  char* namePart;
  const DWORD length = GetFullPathNameA(source, 1024, destination, &namePart);
  return length != 0 && length < 1024;
}
