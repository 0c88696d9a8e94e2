#include "app/delete_by_mask.h"

#include <stdio.h>
#include <string.h>

#include "platform/charset.h"
#include "platform/folder_scan.h"
#include "platform/folder_tree.h"
#include "platform/paths.h"
#include "platform/times.h"

namespace {

constexpr int kMaxAsideNumber = 100000;

// Absolute, on a drive, with a ".." component, or with a folder component that is a link: such a mask could name
// entries outside the current directory and is refused whole.
bool StaysInCurrentFolder(const char* mask) {
  if (mask[0] == 0 || IsPathSeparator(static_cast<unsigned char>(mask[0])) || strchr(mask, ':') != nullptr) {
    return false;
  }
  char prefix[kPathSize];
  CopyBounded(prefix, mask, sizeof prefix);
  for (char* start = prefix;;) {
    char* end = strchr(start, '\\');
    if (end != nullptr) *end = 0;
    if (strcmp(start, "..") == 0) return false;
    if (end == nullptr) return true;
    // prefix now names the folders up to this component.
    const uint32_t attributes = ReadAttributes(prefix, nullptr);
    if (attributes != kNoAttributes && (attributes & AttrLink) != 0) return false;
    *end = '\\';
    start = end + 1;
  }
}

// The current directory is a drive or share root, where a wildcard mask must never delete folders.
bool CurrentFolderIsRoot() {
  char current[kPathSize];
  if (!CurrentFolder(current, sizeof current)) return true;
  if (strlen(current) < 4) return true;
  char root[kPathSize];
  RootOfPath(current, root);
  return root[0] != 0 && strlen(root) >= strlen(current);
}

void MoveAside(const char* name) {
  for (int n = 0; n < kMaxAsideNumber; ++n) {
    char aside[kPathSize + 16];
    snprintf(aside, sizeof aside, "%s.%d.tmp", name, n);
    if (EntryExists(aside, nullptr)) continue;
    MoveAsideForDeletion(name, aside);
    return;
  }
}

}  // namespace

void DeleteByMask(const char* mask) {
  char searchMask[kPathSize];
  CopyBounded(searchMask, mask, sizeof searchMask);
  ForwardToBackSlashes(searchMask);
  if (!StaysInCurrentFolder(searchMask)) return;
  const bool wildcards = HasWildcards(searchMask, nullptr);
  FolderScan scan;
  scan.SetPattern(searchMask);
  ScanEntry entry;
  while (scan.Next(entry)) {
    const bool isLink = (entry.attributes & AttrLink) != 0;
    if (!isLink) ClearAttributes(entry.name, nullptr);
    if (entry.isDirectory && !isLink) {
      if (wildcards && CurrentFolderIsRoot()) return;
      RemoveFolderTree(entry.name);
    }
    if (EntryExists(entry.name, nullptr) && !DeleteEntry(entry.name, nullptr)) MoveAside(entry.name);
  }
}
