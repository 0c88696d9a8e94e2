// Symbolic links of entries from a Unix host. The extractor first writes the link's text as a small file; where
// the system has symbolic links that file is then replaced by the link itself.
#pragma once

struct TimeStamp;

// name (engine form) holds the link's target as its whole content. True when it now is a symbolic link with
// that target and the given modification time (null leaves the link's own). False leaves the file as it is: on
// systems without symbolic links, or when the target cannot be read or the link not made.
bool ReplaceWithSymbolicLink(const char* name, const TimeStamp* modification);
