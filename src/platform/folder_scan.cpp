#include "platform/folder_scan.h"

#include <string.h>

#include "platform/charset.h"
#include "platform/os_calls.h"
#include "platform/paths.h"

namespace {

// Fills the entry from what the system found: the path is the mask with its name part replaced by the found
// name, in the form of the call used and converted for the other form.
void FillEntry(const SystemName& mask, const OsFoundEntry& found, ScanEntry& entry) {
  if (found.isWide) {
    const WideChar* wideMask = mask.wide;
    const size_t folderLength = static_cast<size_t>(NamePartOf(wideMask) - wideMask);
    size_t length = 0;
    for (; length < folderLength && length < kPathSize - 1; ++length) entry.wideName[length] = wideMask[length];
    WideCopyBounded(entry.wideName + length, found.wideName, kPathSize - length);
    WideToAnsi(entry.wideName, entry.name, sizeof entry.name);
  } else {
    FolderPartOf(mask.narrow, entry.name, sizeof entry.name);
    const size_t length = strlen(entry.name);
    CopyBounded(entry.name + length, found.name, sizeof entry.name - length);
    AnsiToWide(entry.name, entry.wideName, kPathSize);
  }
  const bool plain = found.isWide ? IsAsciiName(entry.wideName) : IsAsciiName(entry.name);
  if (plain) entry.wideName[0] = 0;
  entry.size = found.size;
  entry.attributes = found.attributes;
  CopyBounded(entry.shortName, found.shortName, sizeof entry.shortName);
  entry.systemCreationTime = found.creation;
  entry.systemAccessTime = found.access;
  entry.systemModificationTime = found.modification;
  SetFromFileTime(entry.modificationTime, found.modification);
  SetFromFileTime(entry.creationTime, found.creation);
  SetFromFileTime(entry.accessTime, found.access);
  entry.dosTime = DosTimeOf(entry.modificationTime);
}

// One search step: a new search when handle is 0, else the next entry of it. Returns the handle, 0 when
// nothing (more) was found.
SearchHandle SearchStep(SearchHandle handle, const char* mask, const WideChar* wideMask, ScanEntry& entry) {
  OsFoundEntry found;
  // The wide calls take the wide mask, or the 8-bit one converted; the 8-bit calls take the 8-bit mask, or the
  // ANSI form of the wide one when the 8-bit mask is empty.
  WideChar converted[kPathSize];
  if (wideMask[0] == 0 && WideCallsAvailable()) {
    AnsiToWide(mask, converted, kPathSize);
    wideMask = converted;
  }
  const SystemName name(mask[0] != 0 ? mask : nullptr, wideMask);
  bool error = false;
  if (handle == 0) {
    handle = OsFindFirst(name, found, &error);
  } else if (!OsFindNext(handle, name, found, &error)) {
    handle = 0;
  }
  if (error) entry.error = true;
  if (handle != 0) FillEntry(name, found, entry);
  return handle;
}

}  // namespace

FolderScan::FolderScan() : firstCall(true), handle(0) {
  mask[0] = 0;
  wideMask[0] = 0;
}

FolderScan::~FolderScan() {
  if (handle != 0) OsFindClose(handle);
}

void FolderScan::SetPattern(const char* newMask, const WideChar* newWideMask) {
  CopyBounded(mask, newMask, sizeof mask);
  // A wide mask left from an earlier pattern would name other files, so it is always replaced.
  if (newWideMask != nullptr && newWideMask[0] != 0) {
    WideCopyBounded(wideMask, newWideMask, kPathSize);
  } else {
    AnsiToWide(mask, wideMask, kPathSize);
  }
  firstCall = true;
}

bool FolderScan::Next(ScanEntry& entry) {
  for (;;) {
    entry.error = false;
    if (mask[0] == 0) return false;
    if (firstCall) {
      if (handle != 0) OsFindClose(handle);
      handle = SearchStep(0, mask, wideMask, entry);
      if (handle == 0) return false;
    } else {
      if (handle == 0 || SearchStep(handle, mask, wideMask, entry) == 0) return false;
    }
    entry.isDirectory = IsFolderAttr(entry.attributes);
    firstCall = false;
    const char* namePart = NamePartOf(entry.name);
    if (strcmp(namePart, ".") != 0 && strcmp(namePart, "..") != 0) return true;
  }
}

bool LookUpEntry(const char* name, const WideChar* wideName, ScanEntry& entry) {
  entry.error = false;
  if (HasWildcards(name, wideName)) return false;
  const SearchHandle handle = SearchStep(0, name != nullptr ? name : "", OrEmptyWide(wideName), entry);
  if (handle == 0) return false;
  OsFindClose(handle);
  entry.isDirectory = IsFolderAttr(entry.attributes);
  return true;
}
