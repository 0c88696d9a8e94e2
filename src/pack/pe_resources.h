// The resources of a Windows program as a flat list of entries (type, name, language, data), read from the file's
// resource tree and written back as a whole new resource section.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

enum ResourceType : uint16_t { ResourceIcon = 3, ResourceGroupIcon = 14, ResourceVersion = 16 };

// A type or name: a number, or a text when text is not empty.
struct ResourceName {
  uint16_t id = 0;
  std::u16string text;
  bool operator==(const ResourceName& other) const { return id == other.id && text == other.text; }
};

struct ResourceEntry {
  ResourceName type;
  ResourceName name;
  uint16_t language = 0;
  uint32_t codePage = 0;
  std::vector<uint8_t> data;
};

// Every entry of the file's resource tree, in the tree's order; an empty list when the file has none. False with
// the reason in error when the file is not a PE program or its tree points outside the file.
bool ReadResources(const std::vector<uint8_t>& file, std::vector<ResourceEntry>& entries, std::string& error);
// The bytes of a resource section that starts at sectionRva and holds the entries: the three-level tree (types,
// names, languages; texts before numbers, each in ascending order), the names, then the data.
std::vector<uint8_t> BuildResourceSection(const std::vector<ResourceEntry>& entries, uint32_t sectionRva);
// Replaces the file's resources by the entries: the resource section is rebuilt where it is the file's last
// section, otherwise a new last section holds them. Headers, image size and directory follow; the checksum is
// left to the caller, who knows what is appended. False with the reason in error when it cannot be done.
bool WriteResources(std::vector<uint8_t>& file, const std::vector<ResourceEntry>& entries, std::string& error);
