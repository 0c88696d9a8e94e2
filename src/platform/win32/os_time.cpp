/*
 * Converts file times between UTC and local time, writing the result only on success. Windows
 * applies the daylight-saving offset in force now, not that of the converted date.
 */
#include <windows.h>

#include "platform/os_calls.h"
#include "platform/win32/file_time.h"

bool OsUtcToLocal(FileTime utc, FileTime* local) {
  const FILETIME from = ToFILETIME(utc);
  FILETIME to;
  if (!FileTimeToLocalFileTime(&from, &to)) return false;
  *local = FromFILETIME(to);
  return true;
}

bool OsLocalToUtc(FileTime local, FileTime* utc) {
  const FILETIME from = ToFILETIME(local);
  FILETIME to;
  if (!LocalFileTimeToFileTime(&from, &to)) return false;
  *utc = FromFILETIME(to);
  return true;
}
