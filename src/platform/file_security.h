// Security descriptors of extracted files, where the system has them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/wide_char.h"

// Sets the file's security from a self-relative descriptor: owner, group and access list, plus the audit list
// when the privilege for it could be enabled. The privileges are asked for on the first call only. False when
// the system refuses (or has no such descriptors).
bool SetSecurityFromBytes(const char* name, const WideChar* wideName, const uint8_t* descriptor, size_t size);
