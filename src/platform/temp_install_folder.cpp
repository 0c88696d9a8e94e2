#include "platform/temp_install_folder.h"

#include <stdio.h>
#include <string.h>

#include "platform/charset.h"
#include "platform/folder_tree.h"
#include "platform/system_folders.h"
#include "platform/times.h"

namespace {

constexpr char kPrefix[] = "QuzSFX";
constexpr int kMaxAttempts = 100000;

// The folder ChooseTempFolder made, so that a run that never got to the extraction leaves nothing behind.
char chosenFolder[kPathSize];

}  // namespace

bool ChooseTempFolder(char folder[kPathSize]) {
  char base[kPathSize];
  if (!SystemTempFolder(base, sizeof base)) return false;
  for (int n = 0; n < kMaxAttempts; ++n) {
    char candidate[kPathSize];
    if (snprintf(candidate, sizeof candidate, "%s%s%d", base, kPrefix, n) >= static_cast<int>(sizeof candidate)) {
      return false;
    }
    if (EntryExists(candidate, nullptr)) continue;
    if (!CreatePrivateFolder(candidate)) continue;
    CopyBounded(folder, candidate, kPathSize);
    CopyBounded(chosenFolder, candidate, sizeof chosenFolder);
    return true;
  }
  return false;
}

void RemoveTempFolder(bool declined) {
  char current[kPathSize];
  if (!declined && CurrentFolder(current, sizeof current)) {
    char* name = NamePartOf(current);
    if (CompareNoCaseN(name, kPrefix, sizeof kPrefix - 1) == 0 && strlen(name) >= sizeof kPrefix - 1 &&
        EnterFolder("..")) {
      RemoveFolderTree(name);
    }
  }
  // Only an empty folder goes here: one that holds files was not the run's destination and is not touched.
  if (chosenFolder[0] != 0) {
    RemoveEmptyFolder(chosenFolder);
    chosenFolder[0] = 0;
  }
}
