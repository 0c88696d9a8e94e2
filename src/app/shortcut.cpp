#include "app/shortcut.h"

#include <string.h>

#include "platform/charset.h"
#include "platform/program_launch.h"
#include "platform/shell_link.h"
#include "platform/system_folders.h"
#include "platform/times.h"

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
  char workingDirectory[kPathSize];
  CopyBounded(workingDirectory, fullTarget, sizeof workingDirectory);
  CutNamePart(workingDirectory);

  char folder[kPathSize];
  if (!SpecialFolderPath(FolderIdOfKind(kind), folder, sizeof folder)) return;
  AppendSeparator(folder, sizeof folder);
  if (subfolder[0] != 0) {
    if (strlen(folder) + strlen(subfolder) + 1 >= sizeof folder) return;
    strcat(folder, subfolder);
    AppendSeparator(folder, sizeof folder);
  }
  char linkName[kPathSize];
  ShortcutFileName(name, target, linkName);
  char linkFile[kPathSize];
  if (strlen(folder) + strlen(linkName) >= sizeof linkFile) return;
  strcpy(linkFile, folder);
  strcat(linkFile, linkName);

  // The folder chain is walked with backslashes; the system calls take either form.
  char chain[kPathSize];
  ForwardToBackSlashes(linkFile, chain, sizeof chain);
  CreateFolderChain(chain, nullptr, true);
  const ShellLink link = {linkFile, fullTarget, arguments, description, icon, workingDirectory};
  WriteShellLink(link);
  NotifyFolderChanged(folder);
}
