// The parts of a Windows program file (PE32 or PE32+) that a rewrite of its resources touches: the section table,
// the data directories, the image size and the checksum. Everything is read from and written to the file's bytes
// with bounds checks, so a damaged or foreign file gives an error text instead of a read past its end.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

struct PeSection {
  char name[8];
  uint32_t virtualSize;
  uint32_t virtualAddress;
  uint32_t rawSize;
  uint32_t rawOffset;
  uint32_t characteristics;
};

enum PeDirectory : uint32_t { PeResourceDirectory = 2, PeCertificateDirectory = 4 };

struct PeImage {
  bool plus = false;  // PE32+ (64-bit)
  uint32_t checksumOffset = 0;
  uint32_t sizeOfImageOffset = 0;
  uint32_t sizeOfHeaders = 0;
  uint32_t sectionAlignment = 0;
  uint32_t fileAlignment = 0;
  uint32_t initializedDataOffset = 0;
  uint32_t directoryOffset = 0;  // the first data directory
  uint32_t directoryCount = 0;
  uint32_t sectionCountOffset = 0;
  uint32_t sectionTableOffset = 0;
  std::vector<PeSection> sections;
};

// True when the bytes start like a Windows program: the DOS header pointing at a "PE" signature.
bool LooksLikePe(const std::vector<uint8_t>& file);
// The headers of a PE32 or PE32+ file; false with the reason in error when the file is not one or is damaged.
bool ReadPeImage(const std::vector<uint8_t>& file, PeImage& image, std::string& error);
// A data directory's address and size (0, 0 when the file has fewer directories).
void PeDirectoryEntry(const std::vector<uint8_t>& file, const PeImage& image, uint32_t index, uint32_t& rva,
                      uint32_t& size);
void SetPeDirectoryEntry(std::vector<uint8_t>& file, const PeImage& image, uint32_t index, uint32_t rva,
                         uint32_t size);
// The file offset of size bytes at a relative virtual address, when they lie in one section's raw data.
bool PeOffsetOf(const PeImage& image, uint32_t rva, uint32_t size, size_t& offset);
// Writes the section's header into the table (index may be one past the last: the header is added) and the
// image size that follows from the sections.
void WritePeSection(std::vector<uint8_t>& file, PeImage& image, size_t index, const PeSection& section);
// The checksum of the whole file as the system computes it: the 16-bit words added with their carries folded,
// the checksum field counted as 0, plus the file's length.
uint32_t PeChecksum(const std::vector<uint8_t>& file, const PeImage& image);
void SetPeChecksum(std::vector<uint8_t>& file, const PeImage& image);

uint32_t ReadLe32(const std::vector<uint8_t>& file, size_t at);
uint16_t ReadLe16(const std::vector<uint8_t>& file, size_t at);
void WriteLe32(std::vector<uint8_t>& file, size_t at, uint32_t value);
void WriteLe16(std::vector<uint8_t>& file, size_t at, uint16_t value);
inline uint32_t AlignUp(uint32_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }
