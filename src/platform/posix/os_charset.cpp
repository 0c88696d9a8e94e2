// On POSIX the ANSI code page is UTF-8 (one byte per character as far as the walks care), and an "OEM" name from
// an archive header is taken as it is when it is valid UTF-8 and read as code page 437 otherwise.
#include <string.h>

#include "platform/os_calls.h"

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

constexpr uint16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// One code point of well-formed UTF-8 (no over-long forms, no surrogates, nothing above 0x10FFFF). Returns the
// number of bytes taken, 0 when the bytes at s are not well-formed; s must not be at the terminator.
int DecodeStrict(const uint8_t* s, uint32_t* codePoint) {
  const uint32_t first = s[0];
  if (first < 0x80) {
    *codePoint = first;
    return 1;
  }
  int length;
  uint32_t c;
  uint32_t minimum;
  // 0xC0 and 0xC1 are left out because they could only begin over-long forms. For longer sequences
  // the minimum does that work: E0 80 80 decodes to 0, below 0x800, and is refused.
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
    c = first & 0x1F;
    minimum = 0x80;
  } else if ((first & 0xF0) == 0xE0) {
    length = 3;
    c = first & 0x0F;
    minimum = 0x800;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    c = first & 0x07;
    minimum = 0x10000;
  } else {
    return 0;
  }
  for (int i = 1; i < length; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;  // also stops at the terminator
    c = c << 6 | (s[i] & 0x3F);
  }
  // A valid lead byte can still go too far: F4 90 80 80 gives 0x110000. ED A0 80 gives the
  // surrogate 0xD800.
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *codePoint = c;
  return length;
}

int EncodedLength(uint32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// Writes exactly EncodedLength(c) bytes and no terminator, so the caller checks the room first.
// 0xE9 becomes C3 A9.
void Encode(uint32_t c, char* out) {
  uint8_t* o = reinterpret_cast<uint8_t*>(out);
  if (c < 0x80) {
    o[0] = static_cast<uint8_t>(c);
  } else if (c < 0x800) {
    o[0] = static_cast<uint8_t>(0xC0 | c >> 6);
    o[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    o[0] = static_cast<uint8_t>(0xE0 | c >> 12);
    o[1] = static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F));
    o[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
  } else {
    o[0] = static_cast<uint8_t>(0xF0 | c >> 18);
    o[1] = static_cast<uint8_t>(0x80 | (c >> 12 & 0x3F));
    o[2] = static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F));
    o[3] = static_cast<uint8_t>(0x80 | (c & 0x3F));
  }
}

// A single bad sequence makes the whole text count as not UTF-8; an empty text is well-formed.
bool IsWellFormed(const char* text) {
  const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
  while (*s != 0) {
    uint32_t c;
    const int taken = DecodeStrict(s, &c);
    if (taken == 0) return false;
    s += taken;
  }
  return true;
}

// The simple upper-case mapping of the letters that names commonly hold: Latin, Greek and Cyrillic.
uint32_t FoldCase(uint32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 32 : c;
  // 0xF7 is the division sign, which has no upper case.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  if (c == 0xFF) return 0x178;
  // In these ranges the capital is the even one of each pair, so clearing the low bit folds 0x101
  // to 0x100.
  if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c & ~1u;
  // Here the capitals are odd: 0x13A folds to 0x139.
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) != 0 ? c : c - 1;
  // The final sigma folds to the same capital as the ordinary one. This must come before the range
  // below, which would give 0x3A2.
  if (c == 0x3C2) return 0x3A3;
  if (c >= 0x3B1 && c <= 0x3CB) return c - 32;
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return c - 37;
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return c - 63;
  if (c >= 0x430 && c <= 0x44F) return c - 32;
  if (c >= 0x450 && c <= 0x45F) return c - 80;
  return c;
}

// The next code point of a bounded UTF-8 string for comparisons; a stray byte stands for itself above the
// code-point range, so that different bytes never compare equal.
uint32_t NextForCompare(const uint8_t*& s, const uint8_t* end) {
  // The bytes beyond the end stay zero, so DecodeStrict stops there, and a character cut off by
  // the end counts as stray bytes.
  uint8_t copy[5] = {};
  const size_t left = static_cast<size_t>(end - s);
  memcpy(copy, s, left < 4 ? left : 4);
  uint32_t c;
  const int taken = DecodeStrict(copy, &c);
  // The byte 0xFF becomes 0x1100FF, which FoldCase leaves as it is.
  if (taken == 0) return 0x110000 + *s++;
  s += taken;
  return c;
}

}  // namespace

void OsQuerySystemVersion(SystemVersion& version) {
  version.platformId = 0;
  version.majorVersion = 0;
}

void OsInitLeadBytes(LeadByteTable& table) {
  // Walking UTF-8 byte by byte is enough to find separators and dots, as all bytes of a longer
  // character are 0x80 or above.
  table.multiByte = false;
  for (bool& lead : table.lead) lead = false;
}

bool OsAnsiToWide(const char* source, WideChar* destination, size_t destinationUnits) {
  const uint8_t* s = reinterpret_cast<const uint8_t*>(source);
  size_t used = 0;
  while (*s != 0) {
    uint32_t c;
    const int taken = DecodeStrict(s, &c);
    if (taken == 0) {
      // One bad byte is skipped at a time, so each gives its own replacement character.
      c = kReplacement;
      ++s;
    } else {
      s += taken;
    }
    const size_t units = c > 0xFFFF ? 2 : 1;
    // The >= keeps one unit free for the terminator. On failure the units written so far are left
    // without one.
    if (used + units >= destinationUnits) return false;
    if (units == 2) {
      // 0x1F600 leaves 0xF600, which splits into D83D and DE00.
      c -= 0x10000;
      destination[used++] = static_cast<WideChar>(0xD800 + (c >> 10));
      destination[used++] = static_cast<WideChar>(0xDC00 + (c & 0x3FF));
    } else {
      destination[used++] = static_cast<WideChar>(c);
    }
  }
  destination[used] = 0;
  return true;
}

bool OsWideToAnsi(const WideChar* source, char* destination, size_t destinationSize) {
  size_t used = 0;
  for (const WideChar* s = source; *s != 0; ++s) {
    uint32_t c = *s;
    // Looking at s[1] stays within the string, since *s is not the terminator. A surrogate without
    // its partner becomes the replacement character.
    if (c >= 0xD800 && c <= 0xDBFF && s[1] >= 0xDC00 && s[1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[1] - 0xDC00u);
      ++s;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    const size_t length = static_cast<size_t>(EncodedLength(c));
    if (used + length >= destinationSize) return false;
    Encode(c, destination + used);
    used += length;
  }
  destination[used] = 0;
  return true;
}

void OsAnsiToOem(const char* source, char* destination, size_t destinationSize) {
  // destinationSize must be at least 1, as 0 would wrap to a huge limit.
  const size_t length = strnlen(source, destinationSize - 1);
  memmove(destination, source, length);
  destination[length] = 0;
}

void OsOemToAnsi(const char* source, char* destination, size_t destinationSize) {
  char converted[4096];
  size_t used = 0;
  // Plain ASCII passes here too. The same buffer may serve as source and destination, since
  // memmove allows overlap.
  if (IsWellFormed(source)) {
    used = strnlen(source, destinationSize - 1);
    // A cut never splits a character.
    while (used > 0 && (static_cast<uint8_t>(source[used]) & 0xC0) == 0x80) --used;
    memmove(destination, source, used);
    destination[used] = 0;
    return;
  }
  // One source byte can become up to three, so the result is built aside and copied only after the
  // source has been read.
  const size_t limit = destinationSize < sizeof converted ? destinationSize : sizeof converted;
  for (const uint8_t* s = reinterpret_cast<const uint8_t*>(source); *s != 0; ++s) {
    // The table starts at byte 0x80, and lower bytes stand for themselves.
    const uint32_t c = *s < 0x80 ? *s : kCp437High[*s - 0x80];
    const size_t length = static_cast<size_t>(EncodedLength(c));
    // Stops before a character that would not fit whole, leaving room for the terminator.
    if (used + length >= limit) break;
    Encode(c, converted + used);
    used += length;
  }
  memcpy(destination, converted, used);
  destination[used] = 0;
}

// Compares folded code points, not bytes, so C3 89 and C3 A9 are equal: both fold to 0xC9. If one
// text is the beginning of the other, the shorter sorts first.
int OsCompareNoCase(const char* a, size_t lengthA, const char* b, size_t lengthB) {
  const uint8_t* pa = reinterpret_cast<const uint8_t*>(a);
  const uint8_t* pb = reinterpret_cast<const uint8_t*>(b);
  const uint8_t* endA = pa + lengthA;
  const uint8_t* endB = pb + lengthB;
  while (pa < endA && pb < endB) {
    const uint32_t ca = FoldCase(NextForCompare(pa, endA));
    const uint32_t cb = FoldCase(NextForCompare(pb, endB));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (pa < endA) return 1;
  if (pb < endB) return -1;
  return 0;
}

// Only ASCII letters change, because one byte of a longer UTF-8 character has no case of its own.
char OsUpperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
