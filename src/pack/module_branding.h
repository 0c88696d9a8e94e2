// An installer author's own icon and version information, put into the resources of a copy of the Windows
// module that an installer starts with.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "pack/icon_file.h"
#include "pack/version_resource.h"

struct ModuleBranding {
  std::vector<IconImage> icon;  // empty: the module's own icon stays
  bool hasVersion = false;
  VersionInfo version;
  bool Any() const { return !icon.empty() || hasVersion; }
};

// Rewrites the module's resources with the branding; false with the reason in error (the bytes are unchanged
// then). The checksum is left to the caller.
bool BrandModule(std::vector<uint8_t>& module, const ModuleBranding& branding, std::string& error);
