// The installer's folders on POSIX: the XDG base folders, with the home folder's defaults.
#include <stdio.h>
#include <stdlib.h>

#include "platform/charset.h"
#include "platform/system_folders.h"

namespace {

// $variable when set and absolute, else $HOME followed by the fallback. False when neither can be formed.
bool XdgFolder(const char* variable, const char* homeFallback, char* folder, size_t size) {
  const char* value = variable != nullptr ? getenv(variable) : nullptr;
  // An empty or relative value counts as unset, so the home default takes over.
  if (value != nullptr && value[0] == '/') {
    CopyBounded(folder, value, size);
    return true;
  }
  const char* home = getenv("HOME");
  if (home == nullptr || home[0] != '/') return false;
  // snprintf returns the length the whole path needs, so a result of size or more means the path
  // was cut; the answer is then false although folder holds the cut text.
  return snprintf(folder, size, "%s/%s", home, homeFallback) < static_cast<int>(size);
}

}  // namespace

bool ProgramFilesFolder(char* folder, size_t size) {
  const char* home = getenv("HOME");
  if (home == nullptr || home[0] != '/') return false;
  return snprintf(folder, size, "%s/.local/opt/", home) < static_cast<int>(size);
}

bool HomeFolder(char* folder, size_t size) {
  const char* home = getenv("HOME");
  if (home == nullptr || home[0] != '/') return false;
  // HOME is passed on as it stands: no slash is added at its end, unlike in ProgramFilesFolder.
  return snprintf(folder, size, "%s", home) < static_cast<int>(size);
}

bool SystemTempFolder(char* folder, size_t size) {
  const char* temp = getenv("TMPDIR");
  if (temp == nullptr || temp[0] != '/') temp = "/tmp";
  const int length = snprintf(folder, size, "%s", temp);
  // A slash and the ending zero must both fit after the text: "/tmp" has length 4, so a size of 5
  // is refused (4 + 1 >= 5) and 6 is enough.
  if (length <= 0 || static_cast<size_t>(length) + 1 >= size) return false;
  if (folder[length - 1] != '/') {
    folder[length] = '/';
    folder[length + 1] = 0;
  }
  return true;
}

bool SpecialFolderPath(int folderId, char* path, size_t size) {
  char base[4096];
  switch (folderId) {
    case FolderPrograms:
    case FolderStartMenu:
      if (!XdgFolder("XDG_DATA_HOME", ".local/share", base, sizeof base)) return false;
      return snprintf(path, size, "%s/applications", base) < static_cast<int>(size);
    case FolderStartup:
      if (!XdgFolder("XDG_CONFIG_HOME", ".config", base, sizeof base)) return false;
      return snprintf(path, size, "%s/autostart", base) < static_cast<int>(size);
    // Every identifier not handled above, not only FolderDesktop, gets the desktop folder.
    default:
      return XdgFolder("XDG_DESKTOP_DIR", "Desktop", path, size);
  }
}
