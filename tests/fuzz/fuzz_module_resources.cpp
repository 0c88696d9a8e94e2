// The readers of what an installer author hands to quz s: any bytes as an icon file, as a program whose resources
// are read and rewritten with an icon and version information, and as a version resource. None may read or
// write outside its input, and a program rewritten must read back.
#include <stdlib.h>

#include <string>
#include <vector>

#include "pack/icon_file.h"
#include "pack/module_branding.h"
#include "pack/pe_resources.h"
#include "pack/version_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  std::string error;
  std::vector<IconImage> images;
  ReadIconFile(bytes, images, error);
  VersionInfo version;
  ParseVersionResource(bytes, version);

  std::vector<ResourceEntry> entries;
  if (!ReadResources(bytes, entries, error)) return 0;
  ModuleBranding branding;
  branding.icon = {{16, 16, 0, 1, 32, std::vector<uint8_t>(40 + 16 * 16 * 4 + 16 * 4, 0)}};
  branding.icon[0].data[0] = 40;
  branding.hasVersion = true;
  branding.version.texts = {{"ProductName", u"Fuzz"}};
  std::vector<uint8_t> program = bytes;
  if (!BrandModule(program, branding, error)) return 0;
  std::vector<ResourceEntry> after;
  if (!ReadResources(program, after, error)) abort();
  return 0;
}
