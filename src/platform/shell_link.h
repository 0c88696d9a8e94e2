// Shortcuts: shell-link files on Windows, XDG desktop entries (.desktop files) on POSIX.
#pragma once

struct ShellLink {
  const char* file;              // the link file to write
  const char* target;            // full path of the program or document
  const char* arguments;         // empty for none
  const char* description;       // empty for none
  const char* icon;              // icon file, index 0; empty for the target's own
  const char* workingDirectory;  // empty for none
};

// The extension of a link file, without its dot: "lnk" on Windows, "desktop" on POSIX.
const char* ShellLinkExtension();
// Writes the link; false when it cannot be written.
bool WriteShellLink(const ShellLink& link);
// Tells the shell that the folder's contents changed (nothing on POSIX).
void NotifyFolderChanged(const char* folder);
