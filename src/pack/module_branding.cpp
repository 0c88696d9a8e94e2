/*
 * Reads the module's resources into a list, swaps the icon group and version there, and writes the
 * list into a copy that replaces the module only on success.
 */
#include "pack/module_branding.h"

#include "pack/pe_resources.h"

bool BrandModule(std::vector<uint8_t>& module, const ModuleBranding& branding, std::string& error) {
  std::vector<ResourceEntry> entries;
  if (!ReadResources(module, entries, error)) return false;
  if (!branding.icon.empty()) ReplaceIconGroup(entries, branding.icon);
  if (branding.hasVersion) ReplaceVersionResource(entries, branding.version);
  std::vector<uint8_t> rewritten = module;
  if (!WriteResources(rewritten, entries, error)) return false;
  module.swap(rewritten);
  return true;
}
