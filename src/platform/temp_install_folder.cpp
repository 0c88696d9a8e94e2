#include "platform/temp_install_folder.h"

#include <stdio.h>
#include <string.h>

#include "platform/charset.h"
#include "platform/folder_tree.h"
#include "platform/random_bytes.h"
#include "platform/system_folders.h"
#include "platform/times.h"

namespace {

constexpr char kPrefix[] = "QuzSFX";
// Ten letters of 32 give 2^50 names: a folder another user made beforehand is met only by chance, and then the
// next try takes another name.
constexpr int kNameLetters = 10;
constexpr int kMaxAttempts = 100;
constexpr char kLetters[] = "abcdefghijkmnpqrstuvwxyz23456789";

// The folder ChooseTempFolder made and the folder it is in: what RemoveTempFolder removes and leaves for.
char chosenFolder[kPathSize];
char chosenBase[kPathSize];

bool RandomName(char* name) {
  unsigned char bytes[kNameLetters];
  if (!FillRandomBytes(bytes, sizeof bytes)) return false;
  for (int i = 0; i < kNameLetters; ++i) name[i] = kLetters[bytes[i] % 32];
  name[kNameLetters] = 0;
  return true;
}

}  // namespace

bool TempFolderBase(char folder[kPathSize]) { return SystemTempFolder(folder, kPathSize); }

bool ChooseTempFolder(char folder[kPathSize]) {
  char base[kPathSize];
  if (!TempFolderBase(base)) return false;
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    char letters[kNameLetters + 1];
    if (!RandomName(letters)) return false;
    char candidate[kPathSize];
    if (snprintf(candidate, sizeof candidate, "%s%s%s", base, kPrefix, letters) >= static_cast<int>(sizeof candidate)) {
      return false;
    }
    // Creating fails when anything of that name exists, so a folder made by someone else is never taken.
    if (!CreatePrivateFolder(candidate)) {
      if (!EntryExists(base, nullptr)) return false;
      continue;
    }
    CopyBounded(folder, candidate, kPathSize);
    CopyBounded(chosenFolder, candidate, sizeof chosenFolder);
    CopyBounded(chosenBase, base, sizeof chosenBase);
    return true;
  }
  return false;
}

void RemoveTempFolder(bool declined) {
  if (chosenFolder[0] == 0) return;
  // The current folder is the chosen one after an Install action; a folder in use cannot be removed everywhere.
  EnterFolder(chosenBase);
  if (declined) {
    RemoveEmptyFolder(chosenFolder);
  } else {
    RemoveFolderTree(chosenFolder);
  }
  chosenFolder[0] = 0;
}
