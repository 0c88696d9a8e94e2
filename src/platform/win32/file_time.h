// FILETIME as the one 64-bit number the portable code holds.
#pragma once

#include <windows.h>

#include "platform/times.h"

inline FILETIME ToFILETIME(FileTime time) {
  FILETIME result;
  result.dwLowDateTime = static_cast<DWORD>(time);
  // The cast above keeps only the low 32 bits; the shift brings down the rest.
  result.dwHighDateTime = static_cast<DWORD>(time >> 32);
  return result;
}

inline FileTime FromFILETIME(const FILETIME& time) {
  // The high half is widened before the shift, since a 32-bit value cannot be shifted by 32.
  return static_cast<FileTime>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

// Both types are 16 bits wide on Windows, so the same buffer is viewed without a copy.
inline const wchar_t* AsWin(const WideChar* text) { return reinterpret_cast<const wchar_t*>(text); }
inline wchar_t* AsWin(WideChar* text) { return reinterpret_cast<wchar_t*>(text); }
