/*
 * Turns the headers of a PE file into file offsets and section records, and patches header fields
 * in place through those offsets. ReadPeImage checks the bounds of the headers once; the functions
 * that take a PeImage afterwards index the bytes directly, so they need the image of that same
 * file. The checksum covers the whole file, so it has to be set after the last other change.
 */
#include "pack/pe_image.h"

#include <stdint.h>
#include <string.h>

namespace {

constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint16_t kMagicPe32 = 0x10B;
constexpr uint16_t kMagicPe32Plus = 0x20B;

// The sum is made in 64 bits, so a 32-bit offset near 4 GiB from a damaged header cannot wrap
// round to a small one and pass.
bool Fits(const std::vector<uint8_t>& file, uint64_t at, uint64_t size) { return at + size <= file.size(); }

uint32_t HeaderOffset(const std::vector<uint8_t>& file) { return Fits(file, 0x3C, 4) ? ReadLe32(file, 0x3C) : 0; }

}  // namespace

uint32_t ReadLe32(const std::vector<uint8_t>& file, size_t at) {
  return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 |
         uint32_t(file[at + 3]) << 24;
}

uint16_t ReadLe16(const std::vector<uint8_t>& file, size_t at) {
  return static_cast<uint16_t>(file[at] | file[at + 1] << 8);
}

void WriteLe32(std::vector<uint8_t>& file, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void WriteLe16(std::vector<uint8_t>& file, size_t at, uint16_t value) {
  file[at] = static_cast<uint8_t>(value);
  file[at + 1] = static_cast<uint8_t>(value >> 8);
}

// The first 0x40 bytes are the DOS header; its field at 0x3C holds the signature's offset, which
// may point anywhere and is checked on its own.
bool LooksLikePe(const std::vector<uint8_t>& file) {
  if (!Fits(file, 0, 0x40) || file[0] != 'M' || file[1] != 'Z') return false;
  const uint32_t at = HeaderOffset(file);
  return Fits(file, at, 4) && memcmp(file.data() + at, "PE\0\0", 4) == 0;
}

bool ReadPeImage(const std::vector<uint8_t>& file, PeImage& image, std::string& error) {
  image = PeImage();
  if (!LooksLikePe(file)) {
    error = "not a Windows program (no PE header)";
    return false;
  }
  const uint32_t coff = HeaderOffset(file) + 4;
  if (!Fits(file, coff, 20)) {
    error = "the PE header is cut short";
    return false;
  }
  const uint32_t sectionCount = ReadLe16(file, coff + 2);
  const uint32_t optional = coff + 20;
  const uint32_t optionalSize = ReadLe16(file, coff + 16);
  // 96 bytes end just after the directory count of a PE32 header, so the fixed fields read below
  // lie inside; the count of PE32+ lies further on and has its own check.
  if (!Fits(file, optional, optionalSize) || optionalSize < 96) {
    error = "the optional header is cut short";
    return false;
  }
  const uint16_t magic = ReadLe16(file, optional);
  if (magic != kMagicPe32 && magic != kMagicPe32Plus) {
    error = "neither a PE32 nor a PE32+ optional header";
    return false;
  }
  image.plus = magic == kMagicPe32Plus;
  image.initializedDataOffset = optional + 8;
  image.sectionAlignment = ReadLe32(file, optional + 32);
  image.fileAlignment = ReadLe32(file, optional + 36);
  image.sizeOfImageOffset = optional + 56;
  image.sizeOfHeaders = ReadLe32(file, optional + 60);
  image.checksumOffset = optional + 64;
  // PE32+ widens four stack and heap sizes from 4 to 8 bytes, which moves the count by 16; the
  // fields above have the same offsets in both formats.
  const uint32_t countAt = optional + (image.plus ? 108 : 92);
  image.directoryOffset = countAt + 4;
  image.directoryCount = countAt + 4 <= optional + optionalSize ? ReadLe32(file, countAt) : 0;
  // Cuts the count to the directories the optional header holds: for PE32 with 224 bytes, (224 -
  // 96) / 8 = 16.
  if (image.directoryCount > (optional + optionalSize - image.directoryOffset) / 8) {
    image.directoryCount = (optional + optionalSize - image.directoryOffset) / 8;
  }
  // Zero passes the bit test, so it is tested apart: AlignUp divides by these values.
  if (image.fileAlignment == 0 || image.sectionAlignment == 0 || (image.fileAlignment & (image.fileAlignment - 1)) ||
      (image.sectionAlignment & (image.sectionAlignment - 1))) {
    error = "the section alignments are not powers of two";
    return false;
  }
  image.sectionCountOffset = coff + 2;
  image.sectionTableOffset = optional + optionalSize;
  if (!Fits(file, image.sectionTableOffset, uint64_t(sectionCount) * kSectionHeaderSize)) {
    error = "the section table is cut short";
    return false;
  }
  for (uint32_t i = 0; i < sectionCount; ++i) {
    const size_t at = image.sectionTableOffset + i * kSectionHeaderSize;
    PeSection section;
    memcpy(section.name, file.data() + at, 8);
    section.virtualSize = ReadLe32(file, at + 8);
    section.virtualAddress = ReadLe32(file, at + 12);
    section.rawSize = ReadLe32(file, at + 16);
    section.rawOffset = ReadLe32(file, at + 20);
    section.characteristics = ReadLe32(file, at + 36);
    image.sections.push_back(section);
  }
  return true;
}

void PeDirectoryEntry(const std::vector<uint8_t>& file, const PeImage& image, uint32_t index, uint32_t& rva,
                      uint32_t& size) {
  rva = size = 0;
  if (index >= image.directoryCount) return;
  rva = ReadLe32(file, image.directoryOffset + index * 8);
  size = ReadLe32(file, image.directoryOffset + index * 8 + 4);
}

// The index must be below directoryCount: unlike PeDirectoryEntry, this does not check it.
void SetPeDirectoryEntry(std::vector<uint8_t>& file, const PeImage& image, uint32_t index, uint32_t rva,
                         uint32_t size) {
  WriteLe32(file, image.directoryOffset + index * 8, rva);
  WriteLe32(file, image.directoryOffset + index * 8 + 4, size);
}

// Counts the smaller of a section's raw and virtual size, or the raw size when the virtual one is
// 0. With a section at address 0x1000 and file offset 0x400, address 0x1010 gives 0x410. The
// file's length is not looked at here, so callers compare the result with it.
bool PeOffsetOf(const PeImage& image, uint32_t rva, uint32_t size, size_t& offset) {
  for (const PeSection& section : image.sections) {
    const uint64_t start = section.virtualAddress;
    const uint64_t held = section.rawSize < section.virtualSize || section.virtualSize == 0 ? section.rawSize
                                                                                           : section.virtualSize;
    if (rva >= start && uint64_t(rva) + size <= start + held) {
      const uint64_t at = uint64_t(section.rawOffset) + (rva - section.virtualAddress);
      if (at > SIZE_MAX) return false;
      offset = static_cast<size_t>(at);
      return true;
    }
  }
  return false;
}

// When the index appends, the caller has made sure that 40 bytes are free after the table.
void WritePeSection(std::vector<uint8_t>& file, PeImage& image, size_t index, const PeSection& section) {
  if (index == image.sections.size()) {
    image.sections.push_back(section);
    WriteLe16(file, image.sectionCountOffset, static_cast<uint16_t>(image.sections.size()));
  }
  image.sections[index] = section;
  const size_t at = image.sectionTableOffset + index * kSectionHeaderSize;
  // Clears the relocation and line number fields too, which PeSection does not hold.
  memset(file.data() + at, 0, kSectionHeaderSize);
  memcpy(file.data() + at, section.name, 8);
  WriteLe32(file, at + 8, section.virtualSize);
  WriteLe32(file, at + 12, section.virtualAddress);
  WriteLe32(file, at + 16, section.rawSize);
  WriteLe32(file, at + 20, section.rawOffset);
  WriteLe32(file, at + 36, section.characteristics);
  // The section that ends highest need not be the one written, so the whole list is gone through.
  // A section at 0x5000 of 0x1234 bytes ends at 0x6234, which an alignment of 0x1000 rounds to
  // 0x7000.
  uint32_t imageEnd = AlignUp(image.sizeOfHeaders, image.sectionAlignment);
  for (const PeSection& s : image.sections) {
    const uint32_t end = AlignUp(s.virtualAddress + (s.virtualSize != 0 ? s.virtualSize : s.rawSize),
                                 image.sectionAlignment);
    if (end > imageEnd) imageEnd = end;
  }
  WriteLe32(file, image.sizeOfImageOffset, imageEnd);
}

uint32_t PeChecksum(const std::vector<uint8_t>& file, const PeImage& image) {
  uint64_t sum = 0;
  const size_t size = file.size();
  for (size_t at = 0; at < size; at += 2) {
    if (at >= image.checksumOffset && at < image.checksumOffset + 4) continue;
    sum += at + 1 < size ? ReadLe16(file, at) : file[at];
    // Adds the carry back in: 0xFFFF + 2 = 0x10001 becomes 2.
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum + size);
}

void SetPeChecksum(std::vector<uint8_t>& file, const PeImage& image) {
  WriteLe32(file, image.checksumOffset, PeChecksum(file, image));
}
