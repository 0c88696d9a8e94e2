#include "platform/unix_entries.h"

uint8_t PackingHostSystem() { return 2; }

bool ReadUnixMode(const char*, uint32_t*) { return false; }

bool ReadLinkText(const char*, char*, size_t) { return false; }
