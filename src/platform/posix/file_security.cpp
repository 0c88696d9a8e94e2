#include "platform/file_security.h"

// POSIX has no Windows security descriptors; the "ACL" sub-blocks are never applied there.
bool SetSecurityFromBytes(const char*, const WideChar*, const uint8_t*, size_t) { return false; }
