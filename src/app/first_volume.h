// Starting inside a volume set: an archive whose first entry continues one from a previous volume cannot be
// read from there, and a run that began there must not end as if it had extracted everything.
#pragma once

// True when the archive (or the archive appended to a module) is a later volume of a set: its first file entry
// is continued from the previous volume. Archives with encrypted headers are not looked into (false).
bool IsLaterVolume(const char* archiveName);

// The line that tells the user which file to start from instead; name is the archive given.
void ReportLaterVolume(const char* archiveName);
