#include "platform/win32/entry_links.h"

#include <windows.h>

#include "platform/charset.h"
#include "platform/win32/file_time.h"

namespace {

constexpr DWORD kPathUnits = 1024;

using FinalPathQuery = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
// Absent before Vista, where a link that is no reparse point does not exist either.
FinalPathQuery finalPathQuery;
bool finalPathLookedUp;

FinalPathQuery FinalPathCall() {
  if (!finalPathLookedUp) {
    finalPathLookedUp = true;
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    if (kernel != nullptr) {
      finalPathQuery = reinterpret_cast<FinalPathQuery>(
          reinterpret_cast<void*>(GetProcAddress(kernel, "GetFinalPathNameByHandleW")));
    }
  }
  return finalPathQuery;
}

// The wide form of the name, converted as the 8-bit file calls would read it; null when it cannot be. An
// alternate stream ("file:stream") stands for the file that holds it.
const wchar_t* WideNameOf(const SystemName& name, wchar_t* buffer) {
  if (name.wide != nullptr) {
    lstrcpynW(buffer, AsWin(name.wide), kPathUnits);
  } else if (MultiByteToWideChar(AreFileApisANSI() ? CP_ACP : CP_OEMCP, 0, name.narrow, -1, buffer, kPathUnits) == 0) {
    return nullptr;
  }
  wchar_t* lastPart = buffer;
  for (wchar_t* p = buffer; *p != 0; ++p) {
    if (*p == '\\' || *p == '/') lastPart = p + 1;
  }
  // A drive letter ("C:name") is no stream.
  if (lastPart == buffer && buffer[0] != 0 && buffer[1] == ':') lastPart = buffer + 2;
  for (wchar_t* p = lastPart; *p != 0; ++p) {
    if (*p == ':') {
      *p = 0;
      break;
    }
  }
  return buffer;
}

// The entry itself, never what a link of that name points at (where the system tells the two apart).
HANDLE OpenItself(const wchar_t* name) {
  return CreateFileW(name, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool StartsWith(const wchar_t* text, const wchar_t* prefix) {
  for (; *prefix != 0; ++text, ++prefix) {
    if (*text != *prefix) return false;
  }
  return true;
}

// The full path the system resolved an open entry to, in the form GetFullPathNameW gives.
bool ResolvedPath(HANDLE entry, wchar_t* path) {
  const FinalPathQuery query = FinalPathCall();
  wchar_t raw[kPathUnits];
  if (query == nullptr) return false;
  const DWORD length = query(entry, raw, kPathUnits, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 || length >= kPathUnits) return false;
  if (StartsWith(raw, L"\\\\?\\UNC\\")) {
    // "\\?\UNC\server\share" becomes "\\server\share".
    lstrcpynW(path, raw + 6, kPathUnits);
    path[0] = '\\';
    return true;
  }
  lstrcpynW(path, StartsWith(raw, L"\\\\?\\") ? raw + 4 : raw, kPathUnits);
  return true;
}

// True when the open entry lies where its name places it. The folders above may be named another way than the
// system resolves them (a short name, a substituted drive, other letter case), so a differing path is checked
// once more against where the entry's own folder resolves.
bool ResolvesToItsName(HANDLE entry, const wchar_t* name) {
  wchar_t resolved[kPathUnits];
  if (!ResolvedPath(entry, resolved)) return true;
  wchar_t full[kPathUnits];
  wchar_t* namePart = nullptr;
  const DWORD length = GetFullPathNameW(name, kPathUnits, full, &namePart);
  if (length == 0 || length >= kPathUnits || namePart == nullptr) return false;
  if (lstrcmpiW(resolved, full) == 0) return true;
  wchar_t ownName[kPathUnits];
  lstrcpynW(ownName, namePart, kPathUnits);
  *namePart = 0;
  const HANDLE folder = CreateFileW(full, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  wchar_t expected[kPathUnits];
  const bool known = ResolvedPath(folder, expected);
  CloseHandle(folder);
  if (!known) return false;
  const int folderLength = lstrlenW(expected);
  const bool separated = folderLength > 0 && expected[folderLength - 1] == '\\';
  if (folderLength + 1 + lstrlenW(ownName) >= static_cast<int>(kPathUnits)) return false;
  if (!separated) lstrcatW(expected, L"\\");
  lstrcatW(expected, ownName);
  return lstrcmpiW(resolved, expected) == 0;
}

}  // namespace

bool LeadsElsewhere(const SystemName& name) {
  // The older family has no links.
  if (!WideCallsAvailable()) return false;
  wchar_t buffer[kPathUnits];
  const wchar_t* wide = WideNameOf(name, buffer);
  if (wide == nullptr) return false;
  const DWORD attributes = GetFileAttributesW(wide);
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return true;
  const HANDLE entry = OpenItself(wide);
  if (entry == INVALID_HANDLE_VALUE) return false;
  const bool elsewhere = !ResolvesToItsName(entry, wide);
  CloseHandle(entry);
  return elsewhere;
}

bool RemoveLinkItself(const SystemName& name) {
  if (!WideCallsAvailable()) return false;
  wchar_t buffer[kPathUnits];
  const wchar_t* wide = WideNameOf(name, buffer);
  if (wide == nullptr) return false;
  const HANDLE entry = OpenItself(wide);
  if (entry == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  // A handle that is no reparse point is what the link points at: the system cannot remove the link alone.
  const bool itself = GetFileInformationByHandle(entry, &info) &&
                      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  CloseHandle(entry);
  if (!itself) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return (folder ? RemoveDirectoryW(wide) : DeleteFileW(wide)) != 0;
}
