// Short 8.3 aliases: an existing file that holds a wanted name only as its alias can be given another one.
#pragma once

#include "platform/wide_char.h"

// True when an existing file's alias equalled the name part of the wanted name and was moved away, so that the
// name is now free while the existing file keeps its long name. Systems without aliases always give false.
bool FreeShortName(const char* name, const WideChar* wideName);
