// The switches of quz s and quz a -sfx that give a Windows installer its author's icon and version information:
// --icon FILE.ico and --version-info KEY=VALUE, one pair per switch, repeated for more.
#pragma once

#include <string>
#include <vector>

#include "pack/module_branding.h"

struct BrandingRequest {
  std::string icon;
  std::vector<std::string> versionPairs;
  bool Any() const { return !icon.empty() || !versionPairs.empty(); }
};

// "--icon FILE", "--icon=FILE", "--version-info PAIR" or "--version-info=PAIR" at argv[i]: 1 when taken (i moves
// past the value), 0 when argv[i] is another word, -1 (reported) when the value is missing.
int TakeBrandingSwitch(int& i, int argc, char** argv, BrandingRequest& request);
// Reads the icon file and checks the pairs; false (reported) when the icon file is unreadable or not a good icon,
// or a pair has no '=', an unknown or repeated key, no value, or a version number above 65535.
bool LoadBranding(const BrandingRequest& request, ModuleBranding& branding);
