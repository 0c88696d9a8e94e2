// The steps of the POSIX module that Unix users expect around the run sequence: --list and --check on the
// attached archive, "~" in a typed folder, the line for a question that has no terminal, and the closing message
// of a run with errors.
#pragma once

#include <stddef.h>

// --list: the attached archive's entries; returns the exit code.
int ListModuleArchive(bool json);
// --check: decodes every entry of the attached archive and checks it, writing nothing; returns the exit code.
int CheckModuleArchive();
// --info: the title, the counts and sizes, the default destination, the encryption and the script, on stdout.
int ShowModuleInfo();
// A leading "~" or "~/" becomes $HOME, as a shell would do for a word it expands.
void ExpandHome(char* folder, size_t size);
// The line for a question that cannot be asked because there is no terminal: which switch runs without it.
void ReportNoTerminalToAsk();
// The message that ends an installation with errors, chosen by the exit code.
const char* InstallerResultText(int exitCode);
