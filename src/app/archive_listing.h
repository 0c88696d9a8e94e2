// The listing of an archive and its volumes: a table with a legend and the archive comment, or one JSON object
// per line and entry (quz l, and the POSIX module's --list).
#pragma once

struct ExtractOptions;

// Lists the entries that match options.patterns on stdout; the password comes from sfxSettings. Returns the
// exit code.
int ListArchive(const char* archiveName, ExtractOptions& options, bool json);
