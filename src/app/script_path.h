// The folder that a script's "Path" value names.
#pragma once

#include "platform/paths.h"

// ".\x" (or "./x") is x relative to the current directory; a value starting with a separator or a drive ("X:")
// stays as written; on POSIX "~/x" is x in the home folder; anything else goes under the program-files folder
// (on POSIX ~/.local/opt). One leading and one trailing double quote are dropped. False, with the folder
// untouched, for a value of kPathSize - 1 characters or more, or one that makes a longer folder name.
bool ScriptPathFolder(const char* value, char folder[kPathSize]);
