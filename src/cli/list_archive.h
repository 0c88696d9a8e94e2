// quz l: one line per entry of an archive and its volumes.
#pragma once

// Prints the listing on stdout; returns the exit code.
int ListArchive(const char* archiveName);
