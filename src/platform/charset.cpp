/*
 * Converts text between the ANSI and OEM code pages, UTF-8 and 16-bit units, and holds the
 * searches, copies and comparisons that go with them. Code page work goes through the Os calls,
 * while UTF-8 is decoded here by hand. Two globals are shared: InitDbcs fills leadBytes, which the
 * character walks read through NextChar, and the first WideCallsAvailable call fills
 * systemVersion. The mixed-text converters try Utf8Sequence at each position and treat a byte that
 * starts no valid sequence as code page text.
 */
#include "platform/charset.h"

#include <string.h>

#include "platform/os_calls.h"

// Zero until InitDbcs runs, so multiByte is clear and the walks take each byte as one character.
LeadByteTable leadBytes;
SystemVersion systemVersion;

void InitDbcs() { OsInitLeadBytes(leadBytes); }

char* FindCharDbcs(const char* text, char c) {
  if (!leadBytes.multiByte) return const_cast<char*>(strchr(text, c));
  for (const char* p = text; *p != 0; p = NextChar(p)) {
    if (*p == c) return const_cast<char*>(p);
  }
  return nullptr;
}

// The walk goes forward and remembers the latest match, because from the end of the text a trail
// byte cannot be told from a character of its own.
char* FindLastCharDbcs(const char* text, char c) {
  if (!leadBytes.multiByte) return const_cast<char*>(strrchr(text, c));
  const char* found = nullptr;
  for (const char* p = text; *p != 0; p = NextChar(p)) {
    if (*p == c) found = p;
  }
  return const_cast<char*>(found);
}

// The known flag keeps the answer after the first call, so the system is asked once.
bool WideCallsAvailable() {
  if (!systemVersion.known) {
    OsQuerySystemVersion(systemVersion);
    systemVersion.known = true;
  }
  return systemVersion.platformId == 2;
}

// With no units at all the destination is not touched, since not even a terminator fits. On
// failure it is emptied, so a caller that ignores the result reads an empty string.
bool AnsiToWide(const char* source, WideChar* destination, size_t destinationUnits) {
  if (destinationUnits == 0) return false;
  if (OsAnsiToWide(source, destination, destinationUnits)) return true;
  destination[0] = 0;
  return false;
}

bool WideToAnsi(const WideChar* source, char* destination, size_t destinationSize) {
  if (destinationSize == 0) return false;
  if (OsWideToAnsi(source, destination, destinationSize)) return true;
  destination[0] = 0;
  return false;
}

void AnsiToOem(const char* source, char* destination, size_t destinationSize) {
  if (destinationSize != 0) OsAnsiToOem(source, destination, destinationSize);
}

void OemToAnsi(const char* source, char* destination, size_t destinationSize) {
  if (destinationSize != 0) OsOemToAnsi(source, destination, destinationSize);
}

const char* OemToAnsiStatic(const char* source) {
  static char buffer[1024];
  OemToAnsi(source, buffer, sizeof buffer);
  return buffer;
}

void WideToBytes(const WideChar* source, uint8_t* destination, size_t maxUnits) {
  for (size_t i = 0; i < maxUnits; ++i) {
    // Unit 0x263A becomes the bytes 3A 26. The terminator's two bytes are written before the loop
    // ends, so destination needs 2 * maxUnits bytes; when maxUnits runs out first, no terminator
    // is added.
    const WideChar unit = source[i];
    destination[2 * i] = static_cast<uint8_t>(unit);
    destination[2 * i + 1] = static_cast<uint8_t>(unit >> 8);
    if (unit == 0) break;
  }
}

void BytesToWide(const uint8_t* source, WideChar* destination, size_t maxUnits) {
  for (size_t i = 0; i < maxUnits; ++i) {
    // The inverse of WideToBytes: bytes 3A 26 give 0x263A. The shift binds tighter than the or, so
    // only the second byte is moved up.
    const WideChar unit = static_cast<WideChar>(source[2 * i] | source[2 * i + 1] << 8);
    destination[i] = unit;
    if (unit == 0) break;
  }
}

void DecodeUtf8(const char* source, WideChar* destination, size_t destinationUnits) {
  if (destinationUnits == 0) return;
  const uint8_t* s = reinterpret_cast<const uint8_t*>(source);
  size_t used = 0;
  const size_t room = destinationUnits - 1;  // the terminator's unit
  while (*s != 0) {
    // The lead byte's high bits tell how many continuation bytes follow, and the mask keeps its
    // payload bits. A stray continuation byte (0x80 to 0xBF) or a byte from 0xF8 up ends the
    // decoding.
    uint32_t c = *s;
    int continuations;
    if (c < 0x80) {
      continuations = 0;
    } else if ((c & 0xE0) == 0xC0) {
      continuations = 1;
      c &= 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      continuations = 2;
      c &= 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      continuations = 3;
      c &= 0x07;
    } else {
      break;
    }
    int i = 1;
    for (; i <= continuations; ++i) {
      if ((s[i] & 0xC0) != 0x80) break;  // also stops at the terminator
      // Each continuation byte adds six bits: E2 82 AC starts with 0x02, becomes 0x82 and ends as
      // 0x20AC.
      c = c << 6 | (s[i] & 0x3F);
    }
    // The inner loop ended early, so the sequence is incomplete; none of it is written.
    if (i <= continuations) break;
    if (c > 0x10FFFF) break;
    if (c > 0xFFFF) {
      // A surrogate pair is written whole or not at all. The subtraction cannot wrap, because used
      // never exceeds room.
      if (room - used < 2) break;
      c -= 0x10000;
      // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give D83D and its lower ten,
      // 0x200, give DE00.
      destination[used++] = static_cast<WideChar>(0xD800 + (c >> 10));
      destination[used++] = static_cast<WideChar>(0xDC00 + (c & 0x3FF));
    } else {
      if (room - used < 1) break;
      destination[used++] = static_cast<WideChar>(c);
    }
    s += 1 + continuations;
  }
  destination[used] = 0;
}

int CompareNoCase(const char* a, const char* b) { return OsCompareNoCase(a, strlen(a), b, strlen(b)); }

int CompareNoCaseN(const char* a, const char* b, size_t n) {
  // A string shorter than n is compared up to its end and never read beyond it.
  return OsCompareNoCase(a, strnlen(a, n), b, strnlen(b, n));
}

char UpperSystemChar(char c) { return OsUpperChar(c); }

// Upper-casing is done on the ANSI form, so the OEM character is converted there and back. Each
// two-byte array holds one character and its terminator, and both conversions run in place.
char UpperChar(char c) {
  char ansi[2] = {c, 0};
  OemToAnsi(ansi, ansi, sizeof ansi);
  char upper[2] = {OsUpperChar(ansi[0]), 0};
  AnsiToOem(upper, upper, sizeof upper);
  // A character that has no one-byte form on the way is left as it was.
  return upper[0] != 0 && ansi[0] != 0 ? upper[0] : c;
}

// In a Turkish locale the upper case of "i" is a dotted capital, which would not match a plain
// "I".
char UpperLetter(char c) { return c == 'i' ? 'I' : UpperChar(c); }

bool IsAsciiName(const char* text) {
  for (; *text != 0; ++text) {
    const uint8_t c = static_cast<uint8_t>(*text);
    if (c < 32 || c > 127) return false;
  }
  return true;
}

bool IsAsciiName(const WideChar* text) {
  for (; *text != 0; ++text) {
    if (*text < 32 || *text > 127) return false;
  }
  return true;
}

const WideChar* OrEmptyWide(const WideChar* text) {
  static const WideChar empty[1] = {0};
  return text != nullptr ? text : empty;
}

void CopyBounded(char* destination, const char* source, size_t size) {
  if (size == 0) return;
  size_t length = strnlen(source, size - 1);
  // The length was measured within size - 1 bytes, so an unterminated source is not read beyond
  // that, and memmove allows the two buffers to overlap.
  memmove(destination, source, length);
  destination[length] = 0;
}

size_t WideLength(const WideChar* text) {
  size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

// Nothing here bounds the copy: destination must have room for the source and its terminator.
// WideAppend needs the same for both texts together.
WideChar* WideCopy(WideChar* destination, const WideChar* source) {
  WideChar* d = destination;
  while ((*d++ = *source++) != 0) {
  }
  return destination;
}

WideChar* WideCopyN(WideChar* destination, const WideChar* source, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    destination[i] = source[i];
    if (source[i] == 0) break;
  }
  return destination;
}

WideChar* WideAppend(WideChar* destination, const WideChar* source) {
  WideCopy(destination + WideLength(destination), source);
  return destination;
}

// The loop ends at the terminator before comparing it, so searching for 0 gives nullptr.
WideChar* WideFindChar(const WideChar* text, WideChar c) {
  for (; *text != 0; ++text) {
    if (*text == c) return const_cast<WideChar*>(text);
  }
  return nullptr;
}

WideChar* WideFindLastChar(const WideChar* text, WideChar c) {
  const WideChar* found = nullptr;
  for (; *text != 0; ++text) {
    if (*text == c) found = text;
  }
  return const_cast<WideChar*>(found);
}

WideChar* WideFindAny(const WideChar* text, const WideChar* set) {
  for (; *text != 0; ++text) {
    if (WideFindChar(set, *text) != nullptr) return const_cast<WideChar*>(text);
  }
  return nullptr;
}

// Text without a leading digit gives 0, and "27a" gives 27. Larger values wrap at 2^32, so
// "4294967297" gives 1.
uint32_t WideToNumber(const WideChar* text) {
  uint32_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + static_cast<uint32_t>(*text - '0');
  return value;
}

void WideCopyBounded(WideChar* destination, const WideChar* source, size_t size) {
  if (size == 0) return;
  size_t i = 0;
  // One unit stays free for the terminator: with size 4, "abcdef" is cut to "abc".
  for (; i + 1 < size && source[i] != 0; ++i) destination[i] = source[i];
  destination[i] = 0;
}

// At the terminator this returns 1 with character 0, so callers test for the end themselves. When
// it returns 0, *codePoint is not set.
int Utf8Sequence(const char* s, uint32_t* codePoint) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(s);
  int length;
  uint32_t c;
  uint32_t minimum;
  if (b[0] < 0x80) {
    *codePoint = b[0];
    return 1;
  } else if ((b[0] & 0xE0) == 0xC0) {
    length = 2, c = b[0] & 0x1F, minimum = 0x80;
  } else if ((b[0] & 0xF0) == 0xE0) {
    length = 3, c = b[0] & 0x0F, minimum = 0x800;
  } else if ((b[0] & 0xF8) == 0xF0) {
    length = 4, c = b[0] & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  for (int i = 1; i < length; ++i) {
    if ((b[i] & 0xC0) != 0x80) return 0;  // also stops at the terminator
    c = (c << 6) | (b[i] & 0x3F);
  }
  // The minimum rejects characters written longer than needed: C1 81 decodes to 0x41, which is
  // below 0x80. ED A0 80 decodes to 0xD800 and fails as a surrogate.
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *codePoint = c;
  return length;
}

namespace {

// One character as wide units (one or a surrogate pair); returns how many.
size_t WideUnitsOf(uint32_t c, WideChar* units) {
  if (c <= 0xFFFF) {
    units[0] = static_cast<WideChar>(c);
    return 1;
  }
  c -= 0x10000;
  units[0] = static_cast<WideChar>(0xD800 + (c >> 10));
  units[1] = static_cast<WideChar>(0xDC00 + (c & 0x3FF));
  return 2;
}

}  // namespace

void MixedUtf8ToWide(const char* source, WideChar* destination, size_t destinationUnits) {
  if (destinationUnits == 0) return;
  size_t used = 0;
  for (const char* p = source; *p != 0;) {
    // Room for a surrogate pair and a terminator.
    WideChar units[3] = {};
    size_t count;
    uint32_t c;
    const int length = Utf8Sequence(p, &c);
    if (length > 1) {
      count = WideUnitsOf(c, units);
      p += length;
    } else {
      const char single[2] = {*p, 0};
      if (!AnsiToWide(single, units, 3)) units[0] = '?';
      count = units[1] != 0 ? 2 : 1;
      ++p;
    }
    // Stopping at equality keeps the terminator's unit free and never splits a pair: with 4 units
    // of which 2 are used, a pair stops the loop but a single unit still fits.
    if (used + count >= destinationUnits) break;
    for (size_t i = 0; i < count; ++i) destination[used++] = units[i];
  }
  destination[used] = 0;
}

// Reading and writing share one buffer, which works only while out does not pass in: each step
// writes at most as many bytes as it consumes. That is also why size is tested only for 0.
void MixedUtf8ToAnsi(char* text, size_t size) {
  if (size == 0) return;
  size_t out = 0;
  for (size_t in = 0; text[in] != 0;) {
    uint32_t c;
    const int length = Utf8Sequence(text + in, &c);
    if (length <= 1) {
      // ASCII and bytes of the code page stay; the output never passes the input here.
      text[out++] = text[in++];
      continue;
    }
    WideChar units[3] = {};
    WideUnitsOf(c, units);
    char converted[8];
    if (!WideToAnsi(units, converted, sizeof converted)) CopyBounded(converted, "?", sizeof converted);
    const size_t convertedLength = strlen(converted);
    // A character never needs more bytes in the code page than in UTF-8.
    if (convertedLength > static_cast<size_t>(length)) break;
    memcpy(text + out, converted, convertedLength);
    out += convertedLength;
    in += static_cast<size_t>(length);
  }
  text[out] = 0;
}
