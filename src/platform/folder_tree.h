// Whole folders and the current directory, for the installer's actions.
#pragma once

#include <stddef.h>

// The current directory in the system's form; false when it does not fit.
bool CurrentFolder(char* folder, size_t size);
bool EnterFolder(const char* folder);
// Creates a folder that only this user can enter (POSIX mode 0700); false when anything of that name exists.
bool CreatePrivateFolder(const char* name);
// Deletes the folder with everything in it. A symbolic link inside is removed as a link: nothing outside the
// folder is touched. False when something remains.
bool RemoveFolderTree(const char* name);
// Removes the folder only when it is empty.
bool RemoveEmptyFolder(const char* name);
// Moves an entry that cannot be deleted to newName and has the system delete it at the next restart (Windows; on
// POSIX a file can always be unlinked, so the move alone is done).
bool MoveAsideForDeletion(const char* name, const char* newName);
// Renames from to to, replacing what to names (in one step where the system allows).
bool MoveOverFile(const char* from, const char* to);
