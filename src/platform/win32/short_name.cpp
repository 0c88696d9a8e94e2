/*
 * Frees a wanted name that is taken only as the generated short name of a long-named entry.
 * FreeShortName moves that entry to a temporary name, occupies the wanted name with a placeholder,
 * moves the entry back and deletes the placeholder.
 */
#include "platform/short_name.h"

#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "platform/charset.h"
#include "platform/disk_file.h"
#include "platform/folder_scan.h"
#include "platform/paths.h"
#include "platform/times.h"

namespace {

// Temporary names "rtmp0", "rtmp123" ... "rtmp9963".
constexpr int kTempStep = 123;
constexpr int kTempLimit = 10000;

}  // namespace

bool FreeShortName(const char* name, const WideChar* wideName) {
  ScanEntry found;
  if (!LookUpEntry(name, wideName, found)) return false;
  const char* longName = NamePartOf(found.name);
  if (longName[0] == 0 || found.shortName[0] == 0) return false;
  if (CompareNoCase(longName, found.shortName) == 0) return false;
  // For example, REPORT~1.TXT is wanted and the lookup finds Report of May.txt, which has that
  // short name.
  if (CompareNoCase(NamePartOf(name), found.shortName) != 0) return false;

  char candidate[kPathSize];
  CopyBounded(candidate, name, sizeof candidate);
  char* candidateNamePart = NamePartOf(candidate);
  const size_t room = sizeof candidate - static_cast<size_t>(candidateNamePart - candidate);
  bool free = false;
  for (int number = 0; number < kTempLimit; number += kTempStep) {
    snprintf(candidateNamePart, room, "rtmp%d", number);
    if (!EntryExists(candidate, nullptr)) {
      free = true;
      break;
    }
  }
  if (!free) return false;

  char existing[kPathSize];
  FolderPartOf(name, existing, sizeof existing);
  if (strlen(existing) + strlen(longName) >= sizeof existing) return false;
  strcat(existing, longName);
  // No false return comes after this move, so false means that the entry was not renamed.
  if (!MoveFileA(existing, candidate)) return false;

  DiskFile placeholder;
  bool placeholderMade = false;
  // While the placeholder holds the wanted name, the system must generate a different short name
  // for the entry moved back.
  if (!EntryExists(name, nullptr)) placeholderMade = placeholder.Create(name, nullptr);
  MoveFileA(candidate, existing);
  if (placeholderMade) {
    placeholder.Close();
    placeholder.Delete();
  }
  return true;
}
