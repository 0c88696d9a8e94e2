// Listing the entries that match a mask, looking up one named entry, and matching archive names against the
// user's masks. The program's own temporary files ("__quz_" names) never match a mask.
#pragma once

#include <stdint.h>

#include "platform/times.h"
#include "platform/wide_char.h"

struct ScanEntry {
  char name[1024];         // the folder part of the mask followed by the entry's name
  WideChar wideName[1024]; // the same path; empty when it is plain ASCII, so that callers use the 8-bit name
  uint64_t size;
  uint32_t attributes;
  uint32_t dosTime;        // of the modification time
  bool isDirectory;
  TimeStamp modificationTime;
  TimeStamp creationTime;
  TimeStamp accessTime;
  char shortName[16];      // the system's 8.3 alias; empty where there is none
  FileTime systemCreationTime;
  FileTime systemAccessTime;
  FileTime systemModificationTime;
  bool error;              // a search failed for another reason than that nothing (more) was found
};

// The search handle of the OS folder; 0 means none.
using SearchHandle = intptr_t;

class FolderScan {
 public:
  FolderScan();
  ~FolderScan();
  FolderScan(const FolderScan&) = delete;
  FolderScan& operator=(const FolderScan&) = delete;

  // The wide mask is the one given, or else the 8-bit mask converted; the next Next starts a new search.
  void SetPattern(const char* mask, const WideChar* wideMask = nullptr);
  // One more entry, never "." or "..".
  bool Next(ScanEntry& entry);

  char mask[1024];
  WideChar wideMask[1024];
  bool firstCall;
  SearchHandle handle;
};

// Describes one named entry; false when the name holds wildcards or nothing is found.
bool LookUpEntry(const char* name, const WideChar* wideName, ScanEntry& entry);

// NameMatches modes, in the low 16 bits; MatchCaseSensitive may be or-ed in.
enum MatchMode : uint32_t {
  NamesOnly = 0,          // only the name parts are compared
  SameFolder = 1,         // the mask's folder part must equal the name's
  SameFolderStrict = 2,   // as SameFolder, but a mask naming a folder does not match what is inside it
  UnderFolder = 3,        // the mask's folder part must lead the name's
  UnderFolderIfWild = 4,  // UnderFolder when the mask's name part holds wildcards, else SameFolder
};
constexpr uint32_t MatchCaseSensitive = 0x80000000u;

bool NameMatches(const char* mask, const char* name, uint32_t mode);
// "*" and "?" with the "*." and ".*" rules of file masks, on one string.
bool MatchWildcard(const char* wildcard, const char* name, bool caseSensitive);
