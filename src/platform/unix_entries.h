// What the packer records of an entry besides its data: the Unix mode and the text of a symbolic link. Names
// are in the engine's form (backslashes).
#pragma once

#include <stddef.h>
#include <stdint.h>

// The host-system value entries packed here carry: 3 where attributes are Unix modes, 2 on Windows.
uint8_t PackingHostSystem();
// The entry's mode (type and permission bits) without following a link; false where the system has none.
bool ReadUnixMode(const char* name, uint32_t* mode);
// The text a symbolic link points to, terminated; false when the entry is no link or the text does not fit.
bool ReadLinkText(const char* name, char* text, size_t size);
// What tells the file a name leads to from every other file (device and file number, links followed), so that
// two names of one file are known as one; false when nothing of that name can be opened.
bool ReadFileIdentity(const char* name, uint64_t identity[2]);
