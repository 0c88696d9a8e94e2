// Prints what a Windows program's resources say about it, read with the packer's own resource reader, so that
// the wine tests can compare an installer with the icon file and the version texts it was given:
//   read_resources PROGRAM   the checksum's state, the icon group's images and the version information
//   read_resources --ico FILE.ico   the icon file's images, in the same form
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "crypt/crc32.h"
#include "pack/icon_file.h"
#include "pack/pe_image.h"
#include "pack/pe_resources.h"
#include "pack/version_resource.h"

namespace {

// Appends to bytes in pieces of up to 65536; false means that the file could not be opened.
bool ReadFile(const char* path, std::vector<uint8_t>& bytes) {
  FILE* file = fopen(path, "rb");
  if (file == nullptr) return false;
  uint8_t buffer[1 << 16];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  fclose(file);
  return true;
}

void PrintImages(const std::vector<IconImage>& images) {
  for (const IconImage& image : images) {
    // Icon directories store a side of 256 as 0 because the field is one byte wide, so 0 is
    // printed as 256. The CRC starts from all ones and is complemented at the end.
    printf("image %dx%d colors %d planes %d bits %d bytes %zu crc %08x\n", image.width == 0 ? 256 : image.width,
           image.height == 0 ? 256 : image.height, image.colorCount, image.planes, image.bitCount, image.data.size(),
           Crc32Update(0xFFFFFFFFu, image.data.data(), static_cast<uint32_t>(image.data.size())) ^ 0xFFFFFFFFu);
  }
}

std::string Utf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    // A high surrogate joins with the unit after it, and the extra ++i skips that unit. D83D DE00
    // gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A high surrogate at the very end has no partner
    // and is written as three bytes.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // For example, 0x20AC becomes E2 82 AC: the top 4 bits, the middle 6 and the low 6.
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

void PrintVersion(const std::vector<uint8_t>& data) {
  VersionInfo info;
  if (!ParseVersionResource(data, info)) {
    // Damage is reported as output and does not change the exit status.
    puts("version damaged");
    return;
  }
  // Each 32-bit word packs two numbers, the high half first: 0x00010002 prints as 1.2.
  printf("version file=%u.%u.%u.%u product=%u.%u.%u.%u\n", info.fileVersion[0] >> 16, info.fileVersion[0] & 0xFFFF,
         info.fileVersion[1] >> 16, info.fileVersion[1] & 0xFFFF, info.productVersion[0] >> 16,
         info.productVersion[0] & 0xFFFF, info.productVersion[1] >> 16, info.productVersion[1] & 0xFFFF);
  for (const auto& [key, text] : info.texts) printf("text %s=%s\n", key.c_str(), Utf8(text).c_str());
}

int PrintProgram(const std::vector<uint8_t>& file) {
  PeImage image;
  std::vector<ResourceEntry> entries;
  std::string error;
  // The resources are read only once the image itself was accepted, and error holds the message of
  // whichever step failed.
  if (!ReadPeImage(file, image, error) || !ReadResources(file, entries, error)) {
    fprintf(stderr, "read_resources: %s\n", error.c_str());
    return 1;
  }
  const uint32_t stored = ReadLe32(file, image.checksumOffset);
  // A stored 0 means that no checksum was set, so it is not compared with the computed one.
  printf("checksum %s\n", stored == 0 ? "none" : stored == PeChecksum(file, image) ? "right" : "wrong");
  bool groupShown = false;
  for (const ResourceEntry& entry : entries) {
    // Types named by text have no number to compare with the ids below.
    if (!entry.type.text.empty()) continue;
    // Only the first group that can be read is shown. A damaged one leaves groupShown false, so a
    // later group still gets its turn.
    if (entry.type.id == ResourceGroupIcon && !groupShown) {
      std::vector<IconImage> images;
      if (!IconGroupImages(entries, entry, images)) {
        puts("icon group damaged");
        continue;
      }
      groupShown = true;
      printf("icon group %u: %zu images\n", entry.name.id, images.size());
      PrintImages(images);
    }
    if (entry.type.id == ResourceVersion) PrintVersion(entry.data);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The switch counts only with a file after it; "--ico" as the sole argument is taken as the
  // program's path.
  const bool icon = argc == 3 && strcmp(argv[1], "--ico") == 0;
  if (argc != 2 && !icon) {
    fputs("usage: read_resources PROGRAM | read_resources --ico FILE.ico\n", stderr);
    return 2;
  }
  std::vector<uint8_t> bytes;
  // The file is the last argument in both forms.
  if (!ReadFile(argv[argc - 1], bytes)) {
    fprintf(stderr, "read_resources: cannot read %s\n", argv[argc - 1]);
    return 1;
  }
  if (!icon) return PrintProgram(bytes);
  std::vector<IconImage> images;
  std::string error;
  if (!ReadIconFile(bytes, images, error)) {
    fprintf(stderr, "read_resources: %s\n", error.c_str());
    return 1;
  }
  printf("%zu images\n", images.size());
  PrintImages(images);
  return 0;
}
