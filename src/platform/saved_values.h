// Values remembered between runs, one string per name: the registry key "Software\Tabrel SFX" of the current
// user on Windows, the file $XDG_CONFIG_HOME/tabrel-sfx/paths (or ~/.config/tabrel-sfx/paths) on POSIX with one
// name=value line per value.
#pragma once

#include <stddef.h>

// False when the value or its store is missing or cannot be read; the buffer is then left as it was.
bool ReadSavedValue(const char* name, char* value, size_t size);
// Creates the store when missing. False when it cannot be written (nothing is reported).
bool WriteSavedValue(const char* name, const char* value);
