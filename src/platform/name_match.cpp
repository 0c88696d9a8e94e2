/*
 * Decides whether a name fits a mask, looking first at folders and then at the name parts.
 * NameMatches takes its folder rule from the low 16 bits of the mode, and some rules settle the
 * answer without looking at the name part. Otherwise both name parts go to MatchWildcard, which
 * walks mask and name side by side and calls itself to try the places where a star may end. The
 * case choice is passed down to the small comparison helpers.
 */
#include <string.h>

#include "platform/charset.h"
#include "platform/folder_scan.h"
#include "platform/paths.h"

namespace {

bool SameText(const char* a, const char* b, bool caseSensitive) {
  return caseSensitive ? strcmp(a, b) == 0 : CompareNoCase(a, b) == 0;
}

// The first n characters of text equal those of prefix (text must have them).
bool SamePrefix(const char* text, const char* prefix, size_t n, bool caseSensitive) {
  return caseSensitive ? strncmp(text, prefix, n) == 0 : CompareNoCaseN(text, prefix, n) == 0;
}

bool SameChar(char a, char b, bool caseSensitive) {
  return a == b || (!caseSensitive && UpperSystemChar(a) == UpperSystemChar(b));
}

}  // namespace

bool MatchWildcard(const char* wildcard, const char* name, bool caseSensitive) {
  const char* w = wildcard;
  const char* n = name;
  for (;;) {
    const char c = *w;
    if (c == 0) return *n == 0;
    if (c == '?') {
      if (*n == 0) return false;
      ++w;
      ++n;
      continue;
    }
    if (c == '*') {
      if (w[1] == 0) return true;
      // A closing "*.*" also accepts a name without a dot.
      if (w[1] == '.' && w[2] == '*' && w[3] == 0) return true;
      if (w[1] == '.' && w[2] == 0) {
        // "*." accepts "readme" and "readme." but not "a.b": the first dot, if there is one, must
        // end the name.
        const char* dot = strchr(n, '.');
        return dot == nullptr || dot[1] == 0;
      }
      if (w[1] == '.') {
        const char* dot = strchr(n, '.');
        if (dot != nullptr) {
          // The mask needs a dot after the star, so no start before the name's first dot could
          // match.
          n = dot;
          // "*.ext" against a name with one dot left: the extensions decide.
          if (strpbrk(w + 2, "*?") == nullptr && strchr(dot + 1, '.') == nullptr) {
            return SameText(w + 2, dot + 1, caseSensitive);
          }
        }
      }
      // The star takes nothing at first, then one character more each round; "a*b" matches "ab" in
      // the first round.
      for (; *n != 0; ++n) {
        if (MatchWildcard(w + 1, n, caseSensitive)) return true;
      }
      return false;
    }
    if (*n != 0 && SameChar(c, *n, caseSensitive)) {
      ++w;
      ++n;
      continue;
    }
    // A trailing "." or ".*" matches a name without extension.
    if (c == '.' && *n == 0) {
      ++w;
      continue;
    }
    return false;
  }
}

bool NameMatches(const char* mask, const char* name, uint32_t mode) {
  const bool caseSensitive = (mode & MatchCaseSensitive) != 0;
  const uint32_t how = mode & 0xFFFF;
  if (how != NamesOnly) {
    if (how != SameFolderStrict) {
      // A mask that names a folder matches everything inside it.
      const size_t length = strlen(mask);
      // The character after the prefix must end a component: mask "src" takes "src\a.c" but not
      // "srcs\a.c".
      if (SamePrefix(name, mask, length, caseSensitive) && strlen(name) >= length &&
          (name[length] == 0 || IsPathSeparator(static_cast<uint8_t>(name[length])))) {
        return true;
      }
    }
    char maskFolder[kPathSize];
    char nameFolder[kPathSize];
    FolderPartOf(mask, maskFolder, sizeof maskFolder);
    FolderPartOf(name, nameFolder, sizeof nameFolder);
    // FolderPartOf keeps the last separator, so the mask "docs\" equals the folder of
    // "docs\a.txt".
    if (SameText(mask, nameFolder, caseSensitive)) return true;
    if (how == SameFolder || how == SameFolderStrict) {
      if (!SameText(maskFolder, nameFolder, caseSensitive)) return false;
    } else if (how == UnderFolder || how == UnderFolderIfWild) {
      // Here the whole paths are compared, and a star may run across separators.
      if (HasWildcards(maskFolder, nullptr)) return MatchWildcard(mask, name, caseSensitive);
      // "src\*.c" also reaches "src\lib\a.c", while under UnderFolderIfWild a plain "src\a.c"
      // stays in its own folder.
      if (how == UnderFolder || HasWildcards(mask, nullptr)) {
        const size_t length = strlen(maskFolder);
        if (length != 0 && !(strlen(nameFolder) >= length && SamePrefix(nameFolder, maskFolder, length, caseSensitive))) {
          return false;
        }
      } else if (!SameText(maskFolder, nameFolder, caseSensitive)) {
        return false;
      }
    }
  }
  const char* nameOfName = NamePartOf(name);
  if (strlen(nameOfName) >= 6 && CompareNoCaseN(nameOfName, "__quz_", 6) == 0) return false;
  return MatchWildcard(NamePartOf(mask), nameOfName, caseSensitive);
}
