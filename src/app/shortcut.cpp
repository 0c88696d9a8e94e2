#include "app/shortcut.h"

#include <string.h>

#include "platform/charset.h"
#include "platform/program_launch.h"
#include "platform/shell_link.h"
#include "platform/system_folders.h"
#include "platform/times.h"
#include "platform/ui_calls.h"

namespace {

int FolderIdOfKind(const char* kind) {
  switch (UpperChar(kind[0])) {
    case 'P':
      return FolderPrograms;
    case 'S':
      return FolderStartMenu;
    case 'T':
      return FolderStartup;
    default:
      return FolderDesktop;
  }
}

bool EntryNamedBy(const char* text, size_t length) {
  char name[kPathSize];
  if (length >= sizeof name) return false;
  memcpy(name, text, length);
  name[length] = 0;
  return EntryExists(name, nullptr);
}

// Appends the separator of the path (a "/" when it already holds one and no backslash, else "\") unless it ends
// with one.
void AppendSeparator(char* path, size_t size) {
  const size_t length = strlen(path);
  if (length > 0 && IsPathSeparator(static_cast<unsigned char>(path[length - 1]))) return;
  if (length + 1 >= size) return;
  path[length] = strchr(path, '/') != nullptr && strchr(path, '\\') == nullptr ? '/' : '\\';
  path[length + 1] = 0;
}

// A subfolder stays inside its base folder: relative, with no ".." part.
bool StaysInside(const char* subfolder) {
  if (IsPathSeparator(static_cast<unsigned char>(subfolder[0])) || StartsWithDrive(subfolder)) return false;
  const char* part = subfolder;
  while (*part != 0) {
    const char* end = part;
    while (*end != 0 && !IsPathSeparator(static_cast<unsigned char>(*end))) ++end;
    if (end - part == 2 && part[0] == '.' && part[1] == '.') return false;
    part = *end != 0 ? end + 1 : end;
  }
  return true;
}

// The shortcut's folder: the base folder of its kind and the subfolder below it; false when there is none.
bool ShortcutFolder(const char* kind, const char* subfolder, const char* linkName, char* folder, size_t size) {
  if (!SpecialFolderPath(FolderIdOfKind(kind), folder, size)) return false;
  AppendSeparator(folder, size);
  if (subfolder[0] == 0) return true;
  if (!StaysInside(subfolder)) {
    LogError("The shortcut \"%s\" is not made: its folder \"%s\" leads out of the shortcut folder", linkName,
             subfolder);
    return false;
  }
  if (strlen(folder) + strlen(subfolder) + 1 >= size) return false;
  strcat(folder, subfolder);
  AppendSeparator(folder, size);
  return true;
}

}  // namespace

void SplitShortcutTarget(const char* field, char target[kPathSize], char arguments[kPathSize]) {
  arguments[0] = 0;
  if (field[0] == '"') {
    CopyBounded(target, field + 1, kPathSize);
    char* closing = strchr(target, '"');
    if (closing != nullptr) {
      CopyBounded(arguments, closing + 1, kPathSize);
      *closing = 0;
    }
    return;
  }
  CopyBounded(target, field, kPathSize);
  if (EntryExists(target, nullptr)) return;
  const bool slashSplits = SlashStartsParameters();
  size_t split = 0;
  bool found = false;
  for (size_t i = 0; target[i] != 0; ++i) {
    const char c = target[i];
    if (c != ' ' && !(slashSplits && c == '/')) continue;
    if (!EntryNamedBy(target, i)) continue;
    split = i;
    found = true;
  }
  if (!found) return;
  const char* rest = target + split;
  if (*rest == ' ') {
    while (*rest == ' ') ++rest;
  }
  CopyBounded(arguments, rest, kPathSize);
  target[split] = 0;
}

void ShortcutFileName(const char* nameField, const char* targetField, char name[kPathSize]) {
  CopyBounded(name, NamePartOf(nameField[0] != 0 ? nameField : targetField), kPathSize);
  if (HasExtension(name, ShellLinkExtension())) return;
  const size_t length = strlen(name);
  const size_t extensionLength = strlen(ShellLinkExtension());
  if (length + 1 + extensionLength >= kPathSize) return;
  name[length] = '.';
  memcpy(name + length + 1, ShellLinkExtension(), extensionLength + 1);
}

void CreateShortcut(const char* kind, const char* target, const char* subfolder, const char* description,
                    const char* name, const char* icon) {
  char file[kPathSize];
  char arguments[kPathSize];
  SplitShortcutTarget(target, file, arguments);
  char fullTarget[kPathSize];
  ToFullPath(file, fullTarget);
  char linkName[kPathSize];
  ShortcutFileName(name, target, linkName);
  // A shortcut to nothing would only fail when used: the script names a file the archive did not install.
  if (!EntryExists(fullTarget, nullptr)) {
    LogError("The shortcut \"%s\" is not made: its target \"%s\" was not installed", linkName, fullTarget);
    return;
  }
  char workingDirectory[kPathSize];
  CopyBounded(workingDirectory, fullTarget, sizeof workingDirectory);
  CutNamePart(workingDirectory);
  // An icon named relative to the destination is found there whatever folder the desktop starts from.
  char fullIcon[kPathSize];
  fullIcon[0] = 0;
  if (icon[0] != 0) ToFullPath(icon, fullIcon);

  char folder[kPathSize];
  if (!ShortcutFolder(kind, subfolder, linkName, folder, sizeof folder)) return;
  char linkFile[kPathSize];
  if (strlen(folder) + strlen(linkName) >= sizeof linkFile) return;
  strcpy(linkFile, folder);
  strcat(linkFile, linkName);

  // The folder chain is walked with backslashes; the system calls take either form.
  char chain[kPathSize];
  ForwardToBackSlashes(linkFile, chain, sizeof chain);
  CreateFolderChain(chain, nullptr, true);
  const ShellLink link = {linkFile, fullTarget, arguments, description, fullIcon, workingDirectory};
  if (!WriteShellLink(link)) {
    LogError("The shortcut \"%s\" could not be written", linkFile);
    return;
  }
  NotifyFolderChanged(folder);
}
