// An icon file (.ico): its directory and images, checked, and turned into the resources of a program's icon: one
// icon resource per image and the group that lists them.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "pack/pe_resources.h"

struct IconImage {
  uint8_t width;  // 0 stands for 256
  uint8_t height;
  uint8_t colorCount;
  uint16_t planes;
  uint16_t bitCount;
  std::vector<uint8_t> data;  // a PNG file or a bitmap without its file header, as the .ico holds it
};

// The images of an icon file; false with the reason in error when the bytes are not an icon directory, hold no
// image, are cut short, or an image lies outside the file or is neither a bitmap nor a PNG.
bool ReadIconFile(const std::vector<uint8_t>& bytes, std::vector<IconImage>& images, std::string& error);

// Replaces the program's main icon group (the first one; a new group 1 when it has none) by the images: each image
// an icon resource with the first unused numbers, the group keeping its name and language. Icon resources that
// only the old group used are removed.
void ReplaceIconGroup(std::vector<ResourceEntry>& entries, const std::vector<IconImage>& images);

// The images a group resource lists, looked up among the icon resources; false when the group is damaged or names
// an icon that is missing.
bool IconGroupImages(const std::vector<ResourceEntry>& entries, const ResourceEntry& group,
                     std::vector<IconImage>& images);
