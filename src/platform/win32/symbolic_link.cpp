#include "platform/symbolic_link.h"

// Making a link needs a privilege that a normal user lacks: the link's text stays a file.
bool ReplaceWithSymbolicLink(const char*, const TimeStamp*) { return false; }
