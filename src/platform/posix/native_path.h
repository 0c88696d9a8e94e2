// Names as the POSIX calls take them: the engine builds every path with backslashes, the system wants slashes.
#pragma once

#include <stdint.h>
#include <sys/stat.h>

#include "platform/system_name.h"
#include "platform/times.h"

constexpr int kNativePathSize = 4096;

// False (errno ENAMETOOLONG) when the name does not fit. With guardLinks, a relative name of which a folder
// component is a symbolic link is refused (errno ELOOP): entries go into the destination and nowhere else.
bool NativePath(const SystemName& name, char* path, bool guardLinks);
bool NativePath(const char* name, char* path, bool guardLinks);

FileTime FileTimeOf(const timespec& time);
timespec TimespecOf(FileTime time);
