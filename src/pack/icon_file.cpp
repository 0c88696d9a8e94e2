/*
 * Moves icon images between the icon file format and a list of executable resources. An icon file
 * is parsed into images, which can then replace the first icon group among the resources; the
 * reverse path collects a group's images again. In both formats a directory of fixed-size entries
 * describes the images, but a file entry locates its data by offset, while a group entry names a
 * separate icon resource by number. Replacing therefore has to keep group entries and icon numbers
 * in step.
 */
#include "pack/icon_file.h"

#include <string.h>

#include <set>

#include "pack/pe_image.h"

namespace {

constexpr uint32_t kDirectoryHeader = 6;
constexpr uint32_t kFileEntry = 16;
constexpr uint32_t kGroupEntry = 14;
constexpr uint16_t kIconType = 1;
constexpr uint16_t kCursorType = 2;
constexpr uint16_t kEnglishUs = 0x409;
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint32_t kBitmapInfoHeader = 40;

// Accepts a PNG signature, or a bitmap whose leading 32-bit header size is at least 40 and fits in
// the data; nothing beyond that is checked.
bool IsImage(const std::vector<uint8_t>& data) {
  if (data.size() >= 8 && memcmp(data.data(), kPngSignature, 8) == 0) return true;
  return data.size() >= kBitmapInfoHeader && ReadLe32(data, 0) >= kBitmapInfoHeader &&
         ReadLe32(data, 0) <= data.size();
}

// Icons named by text yield 0, a number the allocation in ReplaceIconGroup never hands out, as it
// starts at 1.
uint16_t IconNumber(const ResourceEntry& entry) { return entry.name.text.empty() ? entry.name.id : 0; }

// The icon numbers a group lists.
std::vector<uint16_t> ListedIcons(const ResourceEntry& group) {
  // A group cut short yields the numbers of its whole entries instead of an error, unlike
  // IconGroupImages, which refuses it.
  std::vector<uint16_t> numbers;
  const std::vector<uint8_t>& data = group.data;
  if (data.size() < kDirectoryHeader) return numbers;
  const uint32_t count = ReadLe16(data, 4);
  for (uint32_t i = 0; i < count && kDirectoryHeader + (i + 1) * kGroupEntry <= data.size(); ++i) {
    numbers.push_back(ReadLe16(data, kDirectoryHeader + i * kGroupEntry + 12));
  }
  return numbers;
}

// numbers runs parallel to images and must be at least as long. Two images give 6 + 2 * 14 = 34
// bytes; the bytes not written here stay 0.
std::vector<uint8_t> GroupData(const std::vector<IconImage>& images, const std::vector<uint16_t>& numbers) {
  std::vector<uint8_t> data(kDirectoryHeader + images.size() * kGroupEntry, 0);
  WriteLe16(data, 2, kIconType);
  WriteLe16(data, 4, static_cast<uint16_t>(images.size()));
  for (size_t i = 0; i < images.size(); ++i) {
    const size_t at = kDirectoryHeader + i * kGroupEntry;
    data[at] = images[i].width;
    data[at + 1] = images[i].height;
    data[at + 2] = images[i].colorCount;
    WriteLe16(data, at + 4, images[i].planes);
    WriteLe16(data, at + 6, images[i].bitCount);
    WriteLe32(data, at + 8, static_cast<uint32_t>(images[i].data.size()));
    WriteLe16(data, at + 12, numbers[i]);
  }
  return data;
}

}  // namespace

// On failure error says why, and images may still hold those read before the bad one.
bool ReadIconFile(const std::vector<uint8_t>& bytes, std::vector<IconImage>& images, std::string& error) {
  images.clear();
  if (bytes.size() < kDirectoryHeader || ReadLe16(bytes, 0) != 0 ||
      (ReadLe16(bytes, 2) != kIconType && ReadLe16(bytes, 2) != kCursorType)) {
    error = "not an icon file (no icon directory at its start)";
    return false;
  }
  if (ReadLe16(bytes, 2) == kCursorType) {
    error = "a cursor, not an icon";
    return false;
  }
  const uint32_t count = ReadLe16(bytes, 4);
  if (count == 0) {
    error = "the icon file holds no image";
    return false;
  }
  if (kDirectoryHeader + uint64_t(count) * kFileEntry > bytes.size()) {
    error = "the icon file is cut short: its directory lists " + std::to_string(count) + " images";
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = kDirectoryHeader + i * kFileEntry;
    const uint32_t size = ReadLe32(bytes, at + 8);
    const uint32_t offset = ReadLe32(bytes, at + 12);
    const std::string which = "image " + std::to_string(i + 1) + " of " + std::to_string(count);
    // The sum is taken in 64 bits: offset 0xFFFFFFFF with size 2 would wrap to 1 in 32 bits and
    // pass.
    if (size == 0 || uint64_t(offset) + size > bytes.size()) {
      error = which + " lies outside the file (" + std::to_string(size) + " bytes at " + std::to_string(offset) +
              ", the file has " + std::to_string(bytes.size()) + ")";
      return false;
    }
    IconImage image{bytes[at], bytes[at + 1], bytes[at + 2], ReadLe16(bytes, at + 4), ReadLe16(bytes, at + 6),
                    std::vector<uint8_t>(bytes.begin() + offset, bytes.begin() + offset + size)};
    if (!IsImage(image.data)) {
      error = which + " is neither a bitmap nor a PNG image";
      return false;
    }
    images.push_back(std::move(image));
  }
  return true;
}

// Without an existing group the new one gets number 1 and US English; otherwise it keeps the name
// and language of the first group found.
void ReplaceIconGroup(std::vector<ResourceEntry>& entries, const std::vector<IconImage>& images) {
  ResourceEntry group;
  group.type.id = ResourceGroupIcon;
  group.name.id = 1;
  group.language = kEnglishUs;
  size_t groupAt = entries.size();
  for (size_t i = 0; i < entries.size() && groupAt == entries.size(); ++i) {
    if (entries[i].type.text.empty() && entries[i].type.id == ResourceGroupIcon) groupAt = i;
  }
  std::set<uint16_t> oldIcons, keptIcons;
  if (groupAt < entries.size()) {
    group = entries[groupAt];
    for (uint16_t n : ListedIcons(group)) oldIcons.insert(n);
    // The old group has to go before the remaining ones are scanned, or its own icons would count
    // as kept.
    entries.erase(entries.begin() + groupAt);
  }
  for (const ResourceEntry& entry : entries) {
    if (entry.type.text.empty() && entry.type.id == ResourceGroupIcon) {
      for (uint16_t n : ListedIcons(entry)) keptIcons.insert(n);
    }
  }
  std::set<uint16_t> used;
  // Going backwards, an erase moves only entries already visited. An icon goes if the old group
  // listed it and no other group does; matching is by number alone, whatever the language.
  for (size_t i = entries.size(); i-- > 0;) {
    const ResourceEntry& entry = entries[i];
    if (!entry.type.text.empty() || entry.type.id != ResourceIcon) continue;
    const uint16_t number = IconNumber(entry);
    if (oldIcons.count(number) != 0 && keptIcons.count(number) == 0) {
      entries.erase(entries.begin() + i);
    } else {
      used.insert(number);
    }
  }
  std::vector<uint16_t> numbers;
  // New icons take the lowest free numbers. If the old group listed 1, 2 and 3 and another group
  // also lists 3, then 1 and 2 are freed and three images get 1, 2 and 4.
  for (uint16_t n = 1; numbers.size() < images.size(); ++n) {
    if (used.count(n) == 0) numbers.push_back(n);
  }
  for (size_t i = 0; i < images.size(); ++i) {
    ResourceEntry icon;
    icon.type.id = ResourceIcon;
    icon.name.id = numbers[i];
    icon.language = group.language;
    icon.data = images[i].data;
    entries.push_back(std::move(icon));
  }
  group.data = GroupData(images, numbers);
  entries.push_back(std::move(group));
}

// Fails on a truncated directory, a missing icon or a size that differs from the one listed;
// images may then be partly filled.
bool IconGroupImages(const std::vector<ResourceEntry>& entries, const ResourceEntry& group,
                     std::vector<IconImage>& images) {
  images.clear();
  const std::vector<uint8_t>& data = group.data;
  if (data.size() < kDirectoryHeader || ReadLe16(data, 2) != kIconType) return false;
  const uint32_t count = ReadLe16(data, 4);
  if (kDirectoryHeader + uint64_t(count) * kGroupEntry > data.size()) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = kDirectoryHeader + i * kGroupEntry;
    const uint16_t number = ReadLe16(data, at + 12);
    const ResourceEntry* icon = nullptr;
    // The search runs to the end, so among entries with the same number the last one counts.
    for (const ResourceEntry& entry : entries) {
      if (entry.type.text.empty() && entry.type.id == ResourceIcon && IconNumber(entry) == number) icon = &entry;
    }
    if (icon == nullptr || icon->data.size() != ReadLe32(data, at + 8)) return false;
    images.push_back({data[at], data[at + 1], data[at + 2], ReadLe16(data, at + 4), ReadLe16(data, at + 6),
                      icon->data});
  }
  return true;
}
