#include "platform/short_name.h"

// POSIX file systems give no 8.3 aliases, so a wanted name never collides with one.
bool FreeShortName(const char*, const WideChar*) { return false; }
