/*
 * Searches folders through the wide or the narrow Windows calls and turns the results into
 * OsFoundEntry records. OsFindFirst opens the search and already yields the first entry,
 * OsFindNext yields the following ones, and OsFindClose ends it. The mask given to OsFindNext must
 * be of the same kind as the first one, since it picks the call and the data layout.
 */
#include <windows.h>

#include "platform/charset.h"
#include "platform/os_calls.h"
#include "platform/win32/file_time.h"

namespace {

template <typename Data>
void Fill(const Data& data, OsFoundEntry& found) {
  // The size comes in two 32-bit halves: high 1 and low 5 give 4294967301.
  found.size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  found.attributes = data.dwFileAttributes;
  found.creation = FromFILETIME(data.ftCreationTime);
  found.access = FromFILETIME(data.ftLastAccessTime);
  found.modification = FromFILETIME(data.ftLastWriteTime);
}

void FillWide(const WIN32_FIND_DATAW& data, OsFoundEntry& found) {
  Fill(data, found);
  found.isWide = true;
  WideCopyBounded(found.wideName, reinterpret_cast<const WideChar*>(data.cFileName), 1024);
  // The name of the other kind is emptied, so that nothing of an earlier entry stays in a reused
  // record.
  found.name[0] = 0;
  WideToAnsi(reinterpret_cast<const WideChar*>(data.cAlternateFileName), found.shortName, sizeof found.shortName);
}

void FillNarrow(const WIN32_FIND_DATAA& data, OsFoundEntry& found) {
  Fill(data, found);
  found.isWide = false;
  CopyBounded(found.name, data.cFileName, sizeof found.name);
  found.wideName[0] = 0;
  CopyBounded(found.shortName, data.cAlternateFileName, sizeof found.shortName);
}

}  // namespace

SearchHandle OsFindFirst(const SystemName& mask, OsFoundEntry& found, bool* error) {
  HANDLE handle;
  if (mask.wide != nullptr) {
    WIN32_FIND_DATAW data;
    handle = FindFirstFileW(AsWin(mask.wide), &data);
    if (handle != INVALID_HANDLE_VALUE) FillWide(data, found);
  } else {
    WIN32_FIND_DATAA data;
    handle = FindFirstFileA(mask.narrow, &data);
    if (handle != INVALID_HANDLE_VALUE) FillNarrow(data, found);
  }
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD reason = GetLastError();
    // Finding nothing is an ordinary outcome: 0 comes back and *error keeps its value, so it must
    // be cleared before the call.
    if (reason != ERROR_FILE_NOT_FOUND && reason != ERROR_PATH_NOT_FOUND &&
        !(mask.wide != nullptr && reason == ERROR_NO_MORE_FILES)) {
      *error = true;
    }
    return 0;
  }
  return reinterpret_cast<SearchHandle>(handle);
}

bool OsFindNext(SearchHandle handle, const SystemName& mask, OsFoundEntry& found, bool* error) {
  BOOL more;
  if (mask.wide != nullptr) {
    WIN32_FIND_DATAW data;
    more = FindNextFileW(reinterpret_cast<HANDLE>(handle), &data);
    if (more) FillWide(data, found);
  } else {
    WIN32_FIND_DATAA data;
    more = FindNextFileA(reinterpret_cast<HANDLE>(handle), &data);
    if (more) FillNarrow(data, found);
  }
  if (!more && GetLastError() != ERROR_NO_MORE_FILES) *error = true;
  return more != 0;
}

void OsFindClose(SearchHandle handle) { FindClose(reinterpret_cast<HANDLE>(handle)); }
