// The destination a user chose, remembered per script folder for the next run of any archive whose script names
// the same "Path" with "SavePath" (Windows: the registry; POSIX: the XDG config file).
#pragma once

#include "platform/paths.h"

// The folder with every ":", "\" and "/" replaced by "%": C:\Program Files\App gives C%%Program Files%App.
void RegistryValueName(const char* folder, char name[kPathSize]);
// Only with "SavePath" and a script folder: stores the destination under the script folder's value name.
void SaveDestination(const char* destination);
// Only with "SavePath": replaces the folder by the one remembered for it, when there is one.
void LoadSavedDestination(char folder[kPathSize]);
