// Folders the system names for the installer: where programs go, the temporary folder and the folders that hold
// shortcuts. On POSIX these are the XDG and home-folder equivalents.
#pragma once

#include <stddef.h>

// Special folders, by the identifiers the shell gives them.
enum SpecialFolder : int {
  FolderPrograms = 2,   // the programs folder of the start menu (POSIX: ~/.local/share/applications)
  FolderStartup = 7,    // programs started at logon (POSIX: ~/.config/autostart)
  FolderStartMenu = 11, // the start menu (POSIX: ~/.local/share/applications)
  FolderDesktop = 16,   // the desktop (POSIX: $XDG_DESKTOP_DIR or ~/Desktop)
};

// The folder where programs are installed, ending with a separator (Windows: the registry's ProgramFilesDir,
// POSIX: $HOME/.local/opt/). False when the system cannot say.
bool ProgramFilesFolder(char* folder, size_t size);
// The user's home folder, which a leading "~/" of a script path names (POSIX: $HOME, absolute). False where
// paths have no such form (Windows) or the system cannot say.
bool HomeFolder(char* folder, size_t size);
// The system's temporary folder, ending with a separator (POSIX: $TMPDIR or /tmp).
bool SystemTempFolder(char* folder, size_t size);
// The file-system path of a special folder, without a trailing separator. False when the system has none.
bool SpecialFolderPath(int folderId, char* path, size_t size);
