// Character sets: 8-bit strings in the ANSI code page (UTF-8 on POSIX), names from archive headers in the OEM code
// page (on POSIX: valid UTF-8 as it is, anything else read as code page 437), UTF-16 wide strings and UTF-8.
// Also the double-byte walks, case-insensitive comparisons and the small wide-string helpers.
// Every conversion is given its destination size, never writes beyond it and always terminates the result.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/wide_char.h"

// Which bytes start a two-byte character of the ANSI code page. When multiByte is clear every byte is one
// character, whatever the table says.
struct LeadByteTable {
  bool multiByte;
  bool lead[256];
};
extern LeadByteTable leadBytes;

// Builds the lead-byte table; called once at start before any name is parsed.
void InitDbcs();

inline bool IsLeadByte(uint8_t c) { return leadBytes.multiByte && leadBytes.lead[c]; }
// The next character: two bytes on for a lead byte (unless its trail is the terminator), else one.
inline const char* NextChar(const char* p) {
  return (IsLeadByte(static_cast<uint8_t>(*p)) && p[1] != 0) ? p + 2 : p + 1;
}
inline char* NextChar(char* p) { return const_cast<char*>(NextChar(const_cast<const char*>(p))); }
// First and last occurrence of a byte, stepping by characters; trail bytes never match. nullptr when absent.
char* FindCharDbcs(const char* text, char c);
char* FindLastCharDbcs(const char* text, char c);

// The system's version, asked once. The wide system calls are used only on the NT family (platform id 2); POSIX
// reports platform id 0 and uses its 8-bit (UTF-8) calls.
struct SystemVersion {
  bool known;
  uint32_t platformId;
  uint32_t majorVersion;
};
extern SystemVersion systemVersion;
bool WideCallsAvailable();

// The conversions give false when the source cannot be converted or does not fit; the destination is then empty.
bool AnsiToWide(const char* source, WideChar* destination, size_t destinationUnits);
bool WideToAnsi(const WideChar* source, char* destination, size_t destinationSize);
// Source and destination may be the same buffer.
void AnsiToOem(const char* source, char* destination, size_t destinationSize);
void OemToAnsi(const char* source, char* destination, size_t destinationSize);
// OemToAnsi into one static 1024-byte buffer that each call overwrites.
const char* OemToAnsiStatic(const char* source);
// Each unit as two bytes, low byte first, up to and including the terminator or maxUnits units.
void WideToBytes(const WideChar* source, uint8_t* destination, size_t maxUnits);
// Each pair of bytes, low byte first, up to and including a 0 unit or maxUnits units.
void BytesToWide(const uint8_t* source, WideChar* destination, size_t maxUnits);
// The correctly decoded prefix of a UTF-8 string; stops at the first invalid sequence or when full.
void DecodeUtf8(const char* source, WideChar* destination, size_t destinationUnits);

// The length of the valid UTF-8 sequence at s (1 to 4, its character in *codePoint), or 0 when s does not start
// one: overlong forms, surrogates and values above U+10FFFF are invalid.
int Utf8Sequence(const char* s, uint32_t* codePoint);
// Text that is mostly UTF-8 but may hold 8-bit pieces of the system's code page (environment values put into a
// UTF-8 script): every valid multi-byte sequence is taken as UTF-8, every other byte as the ANSI code page's.
// Into the ANSI code page in place (characters it lacks become "?"; on POSIX, where that code page is UTF-8, the
// text stays as it is), or into wide characters (always terminated, cut when full).
void MixedUtf8ToAnsi(char* text, size_t size);
void MixedUtf8ToWide(const char* source, WideChar* destination, size_t destinationUnits);

// Locale comparisons ignoring case: negative, 0 (equal) or positive.
int CompareNoCase(const char* a, const char* b);
// Over the first n characters of each (fewer when a string ends earlier).
int CompareNoCaseN(const char* a, const char* b, size_t n);
// The system's single-character upper-casing in the user's locale (the wildcard matcher uses it).
char UpperSystemChar(char c);
// Upper case of a character taken as OEM (switch letters, script values).
char UpperChar(char c);
// "i" gives "I" in every locale; other characters go through UpperChar (drive letters).
char UpperLetter(char c);
// Every character from 32 to 127.
bool IsAsciiName(const char* text);
bool IsAsciiName(const WideChar* text);
const WideChar* OrEmptyWide(const WideChar* text);
// At most size - 1 bytes, always terminated; nothing happens when size is 0.
void CopyBounded(char* destination, const char* source, size_t size);

size_t WideLength(const WideChar* text);
WideChar* WideCopy(WideChar* destination, const WideChar* source);
// At most n units, stopping after the terminator; no terminator is added when n runs out.
WideChar* WideCopyN(WideChar* destination, const WideChar* source, size_t n);
WideChar* WideAppend(WideChar* destination, const WideChar* source);
// nullptr when absent.
WideChar* WideFindChar(const WideChar* text, WideChar c);
WideChar* WideFindLastChar(const WideChar* text, WideChar c);
// The first unit that belongs to the set.
WideChar* WideFindAny(const WideChar* text, const WideChar* set);
// Decimal digits from the start: no sign, stops at the first non-digit.
uint32_t WideToNumber(const WideChar* text);
// Bounded helpers for the engine's fixed buffers: copy and append that never write past size units.
void WideCopyBounded(WideChar* destination, const WideChar* source, size_t size);
