// The system's pickers: a folder for the destination, a file for a missing volume.
#pragma once

#include <windows.h>

// folder holds at least MAX_PATH bytes. True when a folder was chosen.
bool BrowseForFolder(HWND owner, const char* title, char* folder);
// file (1024 bytes) holds the name to start from and receives the one chosen; filterName, when given, is
// offered as the first filter. True when a file was chosen.
bool ChooseFile(HWND owner, const char* title, char* file, bool save, const char* filterName);
