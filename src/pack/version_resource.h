// A program's version resource: the texts Explorer shows under Details (product name, versions, company,
// description, copyright) and the numeric versions beside them.
#pragma once

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "pack/pe_resources.h"

struct VersionInfo {
  // Key and text, in the order given: keys from VersionKeys() only.
  std::vector<std::pair<std::string, std::u16string>> texts;
  // The four numbers of each version as two 32-bit halves: major << 16 | minor, build << 16 | revision.
  uint32_t fileVersion[2] = {0, 0};
  uint32_t productVersion[2] = {0, 0};
};

// The keys a version resource may be given, in their usual spelling.
const std::vector<const char*>& VersionKeys();
// The key's usual spelling when text names one (letter case aside), else nullptr.
const char* VersionKeyNamed(const std::string& text);
// Reads up to four numbers separated by dots from the start of a version text ("2.3.1-beta" gives 2, 3, 1, 0);
// a text that does not start with a digit gives zeros. False when a number exceeds 65535.
bool NumericVersion(const std::u16string& text, uint32_t version[2]);
// Sets the numeric versions from the texts: FileVersion's numbers, else ProductVersion's, and the other way
// round; zeros when neither is given. False (with the key in error) when a number does not fit.
bool DeriveNumericVersions(VersionInfo& info, std::string& error);

// The resource's bytes: the fixed part with the numbers, one string table (U.S. English, Unicode) and the
// translation that names it.
std::vector<uint8_t> BuildVersionResource(const VersionInfo& info);
// The texts and numbers of a version resource's bytes; false when they are damaged.
bool ParseVersionResource(const std::vector<uint8_t>& data, VersionInfo& info);

// Replaces every version resource of the program by one with the info, in the language of the first one (U.S.
// English when there was none).
void ReplaceVersionResource(std::vector<ResourceEntry>& entries, const VersionInfo& info);
