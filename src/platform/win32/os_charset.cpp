/*
 * Answers the portable code's questions about the system version and the ANSI code page, and
 * converts and compares text through the Windows calls. The conversions to and from wide text fail
 * when the result does not fit, while those between ANSI and OEM cut the text short.
 */
#include <string.h>
#include <windows.h>

#include "platform/os_calls.h"
#include "platform/win32/file_time.h"

void OsQuerySystemVersion(SystemVersion& version) {
  OSVERSIONINFOA info;
  info.dwOSVersionInfoSize = sizeof info;
  if (GetVersionExA(&info)) {
    version.platformId = info.dwPlatformId;
    version.majorVersion = info.dwMajorVersion;
  } else {
    version.platformId = 0;
    version.majorVersion = 0;
  }
}

void OsInitLeadBytes(LeadByteTable& table) {
  CPINFO info;
  table.multiByte = GetCPInfo(CP_ACP, &info) && info.MaxCharSize > 1;
  for (int c = 0; c < 256; ++c) table.lead[c] = IsDBCSLeadByte(static_cast<BYTE>(c)) != 0;
}

bool OsAnsiToWide(const char* source, WideChar* destination, size_t destinationUnits) {
  // The length of -1 makes the call convert the terminator too, so a successful result is always
  // terminated.
  return MultiByteToWideChar(CP_ACP, 0, source, -1, AsWin(destination), static_cast<int>(destinationUnits)) != 0;
}

bool OsWideToAnsi(const WideChar* source, char* destination, size_t destinationSize) {
  return WideCharToMultiByte(CP_ACP, 0, AsWin(source), -1, destination, static_cast<int>(destinationSize), nullptr,
                             nullptr) != 0;
}

void OsAnsiToOem(const char* source, char* destination, size_t destinationSize) {
  // One byte is held back for the terminator, so the destination size must be at least 1. The Buff
  // call converts exactly this many bytes and adds no terminator itself.
  const size_t length = strnlen(source, destinationSize - 1);
  CharToOemBuffA(source, destination, static_cast<DWORD>(length));
  destination[length] = 0;
}

void OsOemToAnsi(const char* source, char* destination, size_t destinationSize) {
  const size_t length = strnlen(source, destinationSize - 1);
  OemToCharBuffA(source, destination, static_cast<DWORD>(length));
  destination[length] = 0;
}

int OsCompareNoCase(const char* a, size_t lengthA, const char* b, size_t lengthB) {
  // The system answers 1, 2 or 3 for less, equal or greater; taking away CSTR_EQUAL (2) gives -1,
  // 0 or 1. A failed call answers 0 and comes out as -2.
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a, static_cast<int>(lengthA), b,
                        static_cast<int>(lengthB)) -
         CSTR_EQUAL;
}

char OsUpperChar(char c) {
  // CharUpperA takes a lone character in place of a pointer when the upper bits are zero. Going
  // through uint8_t keeps a character such as 0xE9 from being sign-extended into what looks like
  // an address.
  return static_cast<char>(reinterpret_cast<uintptr_t>(
      CharUpperA(reinterpret_cast<LPSTR>(static_cast<uintptr_t>(static_cast<uint8_t>(c))))));
}
