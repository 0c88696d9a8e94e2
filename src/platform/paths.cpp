/*
 * Splits, cleans and joins path strings in buffers the caller owns. The 8-bit functions mostly
 * step with NextChar, while the wide ones look at single units. NamePartOf is the base for the
 * folder and extension functions, which work from the pointer it returns into the path. Both
 * SafeRelativePath forms share SafeStart, which only moves a start pointer forward through the
 * name, and they copy the rest when a destination is given. The full path itself comes from the
 * operating system layer.
 */
#include "platform/paths.h"

#include <stdio.h>
#include <string.h>

#include "platform/charset.h"
#include "platform/os_calls.h"

namespace {

constexpr const char kUnusableExtended[] = "?*<>|\"";
constexpr const char kUnusableWildcards[] = "?*";

template <typename C>
C* FindUnit(C* text, unsigned c) {
  for (; *text != 0; ++text) {
    if (static_cast<unsigned>(*text) == c) return text;
  }
  return nullptr;
}

// A component made of dots and spaces with at least two dots: the system may read it as the parent folder once
// trailing dots and spaces are dropped.
template <typename C>
bool IsDotRunComponent(const C* begin, const C* end) {
  int dots = 0;
  for (const C* p = begin; p != end; ++p) {
    if (*p == '.') {
      ++dots;
    } else if (*p != ' ') {
      return false;
    }
  }
  return dots >= 2;
}

// Where the part of an archive name that stays inside the destination starts. The wide form looks for a UNC
// prefix after a dropped drive as well.
template <typename C>
C* SafeStart(C* path, bool uncAfterDrive) {
  C* start = path;
  // Everything up to the last "\..\" (either separator) is dropped.
  for (C* p = path; *p != 0; ++p) {
    // The tests stop at the first mismatch, so nothing beyond the terminator is read. Stepping by
    // one lets matches share a separator: in "\..\..\x" the second match starts at the last
    // separator of the first and leaves "x".
    if (IsPathSeparator(p[0]) && p[1] == '.' && p[2] == '.' && IsPathSeparator(p[3])) start = p + 4;
  }
  for (;;) {
    // Removing one prefix can uncover another, so this repeats until nothing is cut: "C:\D:\x"
    // first loses "C:\" and then "D:\".
    for (;;) {
      C* cut = start;
      bool droppedDrive = false;
      if (start[0] != 0 && IsDriveSeparator(start[1])) {
        cut += 2;
        droppedDrive = true;
      }
      // "\\server\share\x" is cut after the share's backslash. If that backslash is missing, only
      // the leading separators go, in the loop below.
      if ((!droppedDrive || uncAfterDrive) && cut[0] == '\\' && cut[1] == '\\') {
        C* server = FindUnit(cut + 2, '\\');
        C* share = server != nullptr ? FindUnit(server + 1, '\\') : nullptr;
        if (share != nullptr) cut = share + 1;
      }
      // The cut moves only past a separator, so dots go only when one follows them: "..\a" becomes
      // "a", but ".profile" keeps its dot.
      for (C* q = cut;;) {
        if (IsPathSeparator(*q)) {
          cut = ++q;
        } else if (*q == '.') {
          ++q;
        } else {
          break;
        }
      }
      if (cut == start) break;
      start = cut;
    }
    // A dot-run component further on (". .\", "..  \", "...\") is dropped with everything before it, and the
    // start is cleaned again, so that no ".." can survive behind a dropped prefix.
    C* after = nullptr;
    // The last dot run that ends in a separator wins: "a\...\b" leaves "b". The start then lies
    // further on, so the outer loop comes to an end.
    C* component = start;
    for (C* p = start; *p != 0; ++p) {
      if (IsPathSeparator(*p)) {
        if (IsDotRunComponent(component, p)) after = p + 1;
        component = p + 1;
      }
    }
    if (after == nullptr) break;
    start = after;
  }
  C* end = start;
  while (*end != 0) ++end;
  // Nothing but dots (two or more) and spaces would name the destination's parent.
  if (IsDotRunComponent(start, end)) start = end;
  return start;
}

template <typename C>
void CopyThroughTemporary(C* destination, const C* source) {
  // The source may lie further along in the destination's own buffer, so the two can overlap. At
  // most kPathSize - 1 units are kept, plus the terminator.
  C temporary[kPathSize];
  size_t length = 0;
  while (length < kPathSize - 1 && source[length] != 0) {
    temporary[length] = source[length];
    ++length;
  }
  memcpy(destination, temporary, length * sizeof(C));
  destination[length] = 0;
}

}  // namespace

// Walks forward from the beginning, because a trail byte can be told apart only that way. "C:file"
// gives "file", and a path ending in a separator gives the empty string at its end.
const char* NamePartOf(const char* path) {
  const char* afterSeparator = nullptr;
  for (const char* p = path; *p != 0; p = NextChar(p)) {
    if (IsPathSeparator(static_cast<uint8_t>(*p))) afterSeparator = p + 1;
  }
  if (afterSeparator != nullptr) return afterSeparator;
  if (path[0] == 0) return path;
  // After a lead byte the second byte belongs to the same character and is no drive colon.
  if (IsDriveSeparator(static_cast<uint8_t>(path[1])) && !IsLeadByte(static_cast<uint8_t>(path[0]))) {
    return path + 2;
  }
  return path;
}

char* NamePartOf(char* path) { return const_cast<char*>(NamePartOf(const_cast<const char*>(path))); }

const WideChar* NamePartOf(const WideChar* path) {
  size_t length = WideLength(path);
  // Wide units need no lead-byte check, so the search can run from the end.
  for (size_t i = length; i > 0; --i) {
    if (IsPathSeparator(path[i - 1])) return path + i;
  }
  if (length >= 2 && IsDriveSeparator(path[1])) return path + 2;
  return path;
}

WideChar* NamePartOf(WideChar* path) {
  return const_cast<WideChar*>(NamePartOf(const_cast<const WideChar*>(path)));
}

const char* LastCharOf(const char* text) {
  const char* last = text;
  for (const char* p = text; *p != 0; p = NextChar(p)) last = p;
  return last;
}

const char* ExtensionOf(const char* path) { return FindLastCharDbcs(NamePartOf(path), '.'); }

char* ExtensionOf(char* path) { return const_cast<char*>(ExtensionOf(const_cast<const char*>(path))); }

bool HasExtension(const char* path, const char* extension) {
  const char* dot = ExtensionOf(path);
  return dot != nullptr && CompareNoCase(dot + 1, extension) == 0;
}

bool HasWildcards(const char* name, const WideChar* wideName) {
  if (wideName != nullptr && wideName[0] != 0) {
    return WideFindChar(wideName, '*') != nullptr || WideFindChar(wideName, '?') != nullptr;
  }
  return name != nullptr && strpbrk(name, "*?") != nullptr;
}

void FolderPartOf(const char* path, char* folder, size_t size) {
  if (size == 0) return;
  // The returned pointer lies inside the path, so the difference is the folder's length with its
  // separator.
  size_t length = static_cast<size_t>(NamePartOf(path) - path);
  if (length > size - 1) length = size - 1;
  memmove(folder, path, length);
  folder[length] = 0;
}

void CutNamePart(char* path) {
  const size_t n = static_cast<size_t>(NamePartOf(path) - path);
  // n counts the separator. "C:\a" has n = 3 and keeps "C:\", "\a" has n = 1 and keeps "\", and
  // "dir\a" has n = 4 and becomes "dir".
  if (n <= 1 || (IsDriveSeparator(static_cast<uint8_t>(path[1])) && n < 4)) {
    path[n] = 0;
  } else {
    path[n - 1] = 0;
  }
}

void EnsureEndSeparator(char* path) {
  const size_t length = strlen(path);
  // Two more bytes are written, so a path that already fills the buffer stays as it is. An empty
  // path becomes "\".
  if ((length == 0 || path[length - 1] != '\\') && length < kPathSize - 1) {
    path[length] = '\\';
    path[length + 1] = 0;
  }
}

char* SafeRelativePath(char* path, char* destination) {
  char* start = SafeStart(path, false);
  if (destination != nullptr) CopyThroughTemporary(destination, start);
  return start;
}

WideChar* SafeRelativePath(WideChar* path, WideChar* destination) {
  WideChar* start = SafeStart(path, true);
  if (destination != nullptr) CopyThroughTemporary(destination, start);
  return start;
}

bool NameIsCreatable(const char* name) {
  // A colon is accepted only among the first two characters, where a drive has it. Testing both
  // first keeps name + 2 within the string.
  if (name[0] != 0 && name[1] != 0 && strchr(name + 2, ':') != nullptr) return false;
  for (const char* p = name; *p != 0; p = NextChar(p)) {
    if (static_cast<uint8_t>(*p) < 32) return false;
    if (*p == ' ' && IsPathSeparator(static_cast<uint8_t>(p[1]))) return false;
  }
  return name[0] != 0 && strpbrk(name, kUnusableExtended) == nullptr;
}

void FixNameCharacters(char* name, bool extended) {
  const char* unusable = extended ? kUnusableExtended : kUnusableWildcards;
  for (char* p = name; *p != 0; p = NextChar(p)) {
    // The loop ends before the terminator, which strchr would otherwise find in the list.
    if (strchr(unusable, *p) != nullptr || (extended && static_cast<uint8_t>(*p) < 32)) *p = '_';
    // The colon of a drive stays: "C:\a:b" becomes "C:\a_b".
    if (*p == ':' && p - name >= 2) *p = '_';
    if (*p == ' ' && IsPathSeparator(static_cast<uint8_t>(p[1]))) *p = '_';
  }
}

char* ForwardToBackSlashes(char* source, char* destination, size_t destinationSize) {
  char* target = source;
  if (destination != nullptr && destination != source) {
    const size_t length = strlen(source);
    // Room for the terminator is needed too, so a size equal to the length is refused.
    if (destinationSize <= length) {
      if (destinationSize != 0) destination[0] = 0;
      return destination;
    }
    memcpy(destination, source, length + 1);
    target = destination;
  }
  for (char* p = target; *p != 0; p = NextChar(p)) {
    if (*p == '/') *p = '\\';
  }
  return target;
}

bool StartsWithDrive(const char* path) {
  const char letter = UpperLetter(path[0]);
  return letter >= 'A' && letter <= 'Z' && IsDriveSeparator(static_cast<uint8_t>(path[1]));
}

void RootOfPath(const char* path, char* root) {
  root[0] = 0;
  if (StartsWithDrive(path)) {
    snprintf(root, kPathSize, "%c:\\", path[0]);
    return;
  }
  if (path[0] != '\\' || path[1] != '\\') return;
  const char* server = strchr(path + 2, '\\');
  if (server == nullptr) return;
  const char* share = strchr(server + 1, '\\');
  // The length includes the backslash after the share: "\\srv\pub\x" gives 10 characters,
  // "\\srv\pub\". Without that backslash the whole path is the root, and none is added.
  const size_t length = share != nullptr ? static_cast<size_t>(share + 1 - path) : strlen(path);
  CopyBounded(root, path, length + 1 < kPathSize ? length + 1 : kPathSize);
}

// "a.txt;12" gives 12 and, with truncate, leaves "a.txt". The wide name's number counts only when
// the 8-bit name gave 0, but truncate cuts both names. A number too large for 32 bits wraps
// around.
uint32_t ParseVersionSuffix(char* name, WideChar* wideName, bool truncate) {
  uint32_t version = 0;
  char* semicolon = FindLastCharDbcs(name, ';');
  if (semicolon != nullptr) {
    for (const char* p = semicolon + 1; *p >= '0' && *p <= '9'; ++p) {
      version = version * 10 + static_cast<uint32_t>(*p - '0');
    }
    if (truncate) *semicolon = 0;
  }
  if (wideName != nullptr) {
    WideChar* wideSemicolon = WideFindLastChar(wideName, ';');
    if (wideSemicolon != nullptr) {
      if (version == 0) version = WideToNumber(wideSemicolon + 1);
      if (truncate) *wideSemicolon = 0;
    }
  }
  return version;
}

void ToFullPath(const char* source, char* destination) {
  // A separate buffer keeps the source whole if the call fails, even when source and destination
  // are the same.
  char full[kPathSize];
  if (OsFullPath(source, full)) {
    CopyBounded(destination, full, kPathSize);
  } else if (destination != source) {
    CopyBounded(destination, source, kPathSize);
  }
}
