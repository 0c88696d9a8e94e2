/*
 * Works on files and folders by name: attributes, modes, existence, deletion, creation and folder
 * times. Most calls pair the 8-bit and wide names in a SystemName and hand it to the OS layer, and
 * the helpers build on one another, so creating a chain of folders goes through CreateFolder,
 * which goes on to WriteAttributes. No state is kept between calls, and failures come back as
 * results without being reported here.
 */
#include <string.h>

#include "platform/charset.h"
#include "platform/os_calls.h"
#include "platform/paths.h"
#include "platform/times.h"

uint32_t ReadAttributes(const char* name, const WideChar* wideName) {
  return OsReadAttributes(SystemName(name, wideName));
}

bool WriteAttributes(const char* name, const WideChar* wideName, uint32_t attributes) {
  return OsWriteAttributes(SystemName(name, wideName), attributes);
}

bool ClearAttributes(const char* name, const WideChar* wideName) { return WriteAttributes(name, wideName, 0); }

bool WriteUnixMode(const char* name, const WideChar* wideName, uint32_t mode) {
  // Only the nine permission bits pass, so 04755 is applied as 0755 and a set-user-ID bit is
  // dropped.
  return OsWriteUnixMode(SystemName(name, wideName), mode & 0777);
}

// A failed attribute read, whatever its cause, counts as absence.
bool EntryExists(const char* name, const WideChar* wideName) {
  return ReadAttributes(name, wideName) != kNoAttributes;
}

bool IsFolderAttr(uint32_t attributes) { return attributes != kNoAttributes && (attributes & AttrFolder) != 0; }

bool DeleteEntry(const char* name, const WideChar* wideName) { return OsDeleteFile(SystemName(name, wideName)); }

int CreateFolder(const char* name, const WideChar* wideName, uint32_t attributes) {
  const int result = OsCreateFolder(SystemName(name, wideName));
  // Only a folder made by this call gets the attributes; the result does not tell whether setting
  // them worked.
  if (result == FolderCreated) WriteAttributes(name, wideName, attributes);
  return result;
}

// For "a\b\c" this tries "a", "a\b" and, unless skipLast, "a\b\c". A create that returns anything
// but FolderCreated makes the result false, yet the walk continues to the deeper folders.
bool CreateFolderChain(const char* path, const WideChar* widePath, bool skipLast) {
  bool allCreated = true;
  char prefix[kPathSize];
  // The wide path is walked only where the wide calls will take it: on POSIX the 8-bit (UTF-8) path is the one
  // used, and its characters do not line up with UTF-16 units.
  if (widePath != nullptr && widePath[0] != 0 && (WideCallsAvailable() || path == nullptr || path[0] == 0)) {
    WideChar widePrefix[kPathSize];
    // The 8-bit prefix follows the wide one character for character while the 8-bit path lasts.
    const char* narrow = path != nullptr ? path : "";
    size_t narrowLength = 0;
    bool narrowLeft = narrow[0] != 0;
    size_t i = 0;
    for (; widePath[i] != 0 && i < kPathSize - 1; ++i) {
      if (widePath[i] == '\\') {
        WideCopyN(widePrefix, widePath, i);
        widePrefix[i] = 0;
        if (narrowLeft) {
          memcpy(prefix, narrow, narrowLength);
          prefix[narrowLength] = 0;
        } else {
          WideToAnsi(widePrefix, prefix, sizeof prefix);
        }
        if (CreateFolder(prefix, widePrefix, 0) != FolderCreated) allCreated = false;
      }
      if (narrowLeft) {
        narrowLength = static_cast<size_t>(NextChar(narrow + narrowLength) - narrow);
        // The bound leaves room in prefix for the terminator; past it, prefixes are converted from
        // the wide path.
        narrowLeft = narrow[narrowLength] != 0 && narrowLength < kPathSize - 1;
      }
    }
    // After a trailing separator the loop has already tried the last folder.
    if (!skipLast && i > 0 && !IsPathSeparator(widePath[i - 1])) {
      WideCopyN(widePrefix, widePath, i);
      widePrefix[i] = 0;
      CopyBounded(prefix, narrow, sizeof prefix);
      if (narrow[0] == 0) WideToAnsi(widePrefix, prefix, sizeof prefix);
      if (CreateFolder(prefix, widePrefix, 0) != FolderCreated) allCreated = false;
    }
    return allCreated;
  }
  if (path == nullptr) return true;
  const char* p = path;
  while (*p != 0 && p - path < kPathSize - 1) {
    if (*p == '\\') {
      const size_t length = static_cast<size_t>(p - path);
      memcpy(prefix, path, length);
      prefix[length] = 0;
      if (CreateFolder(prefix, nullptr, 0) != FolderCreated) allCreated = false;
    }
    // Whole characters are stepped over, so a double-byte character's second byte equal to "\" is
    // not taken for a separator.
    p = NextChar(p);
  }
  if (!skipLast && p != path && !IsPathSeparator(static_cast<uint8_t>(*LastCharOf(path)))) {
    CopyBounded(prefix, path, sizeof prefix);
    if (CreateFolder(prefix, nullptr, 0) != FolderCreated) allCreated = false;
  }
  return allCreated;
}

void SetFolderTimes(const char* name, const TimeStamp* modification, const TimeStamp* creation,
                    const TimeStamp* access) {
  if (!OsFolderTimesSupported()) return;
  FileTime times[3];
  const FileTime* used[3];
  ToFileTimes(modification, creation, access, times, used);
  const uint32_t attributes = ReadAttributes(name, nullptr);
  const bool wasReadOnly = attributes != kNoAttributes && (attributes & AttrReadOnly) != 0;
  // Read-only is lifted for the time change; writing 0 clears the other attributes too, so the
  // full saved value is put back afterwards.
  if (wasReadOnly) WriteAttributes(name, nullptr, 0);
  OsSetFolderTimes(name, used[0], used[1], used[2]);
  if (wasReadOnly) WriteAttributes(name, nullptr, attributes);
}
