// The script's Delete command.
#pragma once

// Deletes the files and folders (with their contents) in the current directory that match the mask; the mask may
// hold a relative folder part, wildcards apply to its last component and nothing is searched below. A file that
// cannot be deleted is moved to "name.<n>.tmp" and removed at the next restart. A mask that could reach outside
// the current directory (absolute, a drive, a ".." component, or a folder part through a link) deletes nothing.
void DeleteByMask(const char* mask);
