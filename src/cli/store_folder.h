// The hidden "quz _store" command: a stored (uncompressed) archive of a folder, written with the fixture writer.
// It serves the demo until the packer exists.
#pragma once

// Writes every file and folder below folder into a new archive, with the comment file's text as the archive
// comment when one is given; returns the exit code.
int StoreFolder(const char* archiveName, const char* folder, const char* commentFile = nullptr);
