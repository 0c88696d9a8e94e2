#include <windows.h>

#include "platform/os_calls.h"
#include "platform/win32/entry_links.h"
#include "platform/win32/file_time.h"

namespace {

HANDLE AsHandle(FileHandle handle) { return reinterpret_cast<HANDLE>(handle); }

FileHandle OpenByName(const SystemName& name, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  const HANDLE handle = name.wide != nullptr
                            ? CreateFileW(AsWin(name.wide), access, share, nullptr, disposition, flags, nullptr)
                            : CreateFileA(name.narrow, access, share, nullptr, disposition, flags, nullptr);
  return reinterpret_cast<FileHandle>(handle);
}

}  // namespace

FileHandle OsOpenFile(const SystemName& name, bool update, bool shareWrite) {
  const DWORD access = GENERIC_READ | (update ? GENERIC_WRITE : 0);
  const DWORD share = FILE_SHARE_READ | (shareWrite ? FILE_SHARE_WRITE : 0);
  // A file changed in place (its times put back) is the entry itself, never what a link of that name points at.
  const DWORD flags = FILE_FLAG_SEQUENTIAL_SCAN | (update ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  return OpenByName(name, access, share, OPEN_EXISTING, flags);
}

FileHandle OsCreateFile(const SystemName& name) {
  // A link in the way is replaced itself, or the file is not made. Where nothing of the name shows, the file is
  // made new: a link that the system hides (one to nowhere) then stops the creation instead of making its target.
  bool replacing = OsReadAttributes(name) != kNoAttributes;
  if (replacing && LeadsElsewhere(name)) {
    if (!RemoveLinkItself(name)) return kInvalidHandle;
    replacing = false;
  }
  return OpenByName(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, replacing ? CREATE_ALWAYS : CREATE_NEW, 0);
}

bool OsCloseFile(FileHandle handle) { return CloseHandle(AsHandle(handle)) != 0; }

int32_t OsReadFile(FileHandle handle, void* buffer, int32_t size) {
  DWORD read = 0;
  if (!ReadFile(AsHandle(handle), buffer, static_cast<DWORD>(size), &read, nullptr)) return -1;
  return static_cast<int32_t>(read);
}

bool OsWriteFile(FileHandle handle, const void* buffer, int32_t size, int32_t* written) {
  DWORD count = 0;
  const BOOL done = WriteFile(AsHandle(handle), buffer, static_cast<DWORD>(size), &count, nullptr);
  *written = static_cast<int32_t>(count);
  return done && count == static_cast<DWORD>(size);
}

bool OsSeekFile(FileHandle handle, int64_t offset, int origin, int64_t* position) {
  LONG high = static_cast<LONG>(offset >> 32);
  // An old error value must not turn a position whose low half is all ones into a failure.
  SetLastError(NO_ERROR);
  const DWORD low = SetFilePointer(AsHandle(handle), static_cast<LONG>(offset & 0xFFFFFFFF), &high,
                                   static_cast<DWORD>(origin));
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return false;
  *position = static_cast<int64_t>(static_cast<uint64_t>(static_cast<DWORD>(high)) << 32 | low);
  return true;
}

bool OsTruncateFile(FileHandle handle) { return SetEndOfFile(AsHandle(handle)) != 0; }

bool OsSetFileTimes(FileHandle handle, const FileTime* creation, const FileTime* access,
                    const FileTime* modification) {
  FILETIME times[3];
  const FileTime* given[3] = {creation, access, modification};
  const FILETIME* used[3] = {};
  for (int i = 0; i < 3; ++i) {
    if (given[i] != nullptr) {
      times[i] = ToFILETIME(*given[i]);
      used[i] = &times[i];
    }
  }
  return SetFileTime(AsHandle(handle), used[0], used[1], used[2]) != 0;
}

bool OsIsStreamDevice(FileHandle handle) {
  const DWORD type = GetFileType(AsHandle(handle));
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

bool OsDeleteFile(const SystemName& name) {
  if (LeadsElsewhere(name)) return RemoveLinkItself(name);
  return (name.wide != nullptr ? DeleteFileW(AsWin(name.wide)) : DeleteFileA(name.narrow)) != 0;
}

FileHandle OsStandardOutput() { return reinterpret_cast<FileHandle>(GetStdHandle(STD_OUTPUT_HANDLE)); }
