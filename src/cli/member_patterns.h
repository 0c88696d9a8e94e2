// The members a user names on the command line, as the engine's name patterns.
#pragma once

#include <vector>

#include "extract/name_list.h"

// Each member with its "/" separators turned into the engine's backslashes and a leading "./" dropped; no
// members selects every entry ("*").
void AddMemberPatterns(const std::vector<const char*>& members, NameList& patterns);
