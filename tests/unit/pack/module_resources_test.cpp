/*
 * Tests for putting an icon and version texts into a PE program's resources, and for the readers
 * and writers of icon files and version resources beneath that. Most module tests build a small
 * program in memory with MakeProgram, let BrandModule or the resource functions change it, and
 * read the result back to compare it with what went in. The refusal tests instead damage one field
 * of a good file and look for a failure, in several cases also for part of the error text or for
 * unchanged bytes. The helpers write header fields at fixed offsets, so expected values rest on
 * the sizes and addresses that MakeProgram lays out.
 */
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pack/icon_file.h"
#include "pack/module_branding.h"
#include "pack/pe_image.h"
#include "pack/pe_resources.h"
#include "pack/version_resource.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A section's address in memory is a multiple of the first value, its place in the file a multiple
// of the second. The two differ, so a mix-up of addresses and file offsets shows: the second
// section lies at address 0x2000 but at file offset 0x800.
constexpr uint32_t kSectionAlignment = 0x1000;
constexpr uint32_t kFileAlignment = 0x200;
constexpr uint32_t kHeaderAt = 0x80;

void Put16(Bytes& b, size_t at, uint16_t v) { WriteLe16(b, at, v); }
void Put32(Bytes& b, size_t at, uint32_t v) { WriteLe32(b, at, v); }

// A program's resources before the change: a manifest, a named dialog, a bitmap and an icon group of two icons.
std::vector<ResourceEntry> ModuleResources() {
  std::vector<ResourceEntry> entries;
  auto add = [&](uint16_t type, const std::u16string& name, uint16_t id, Bytes data) {
    ResourceEntry e;
    e.type.id = type;
    e.name.text = name;
    // An entry is known either by text or by number; a named one gets number 0, whatever id was
    // passed.
    e.name.id = name.empty() ? id : 0;
    e.language = 0x409;
    e.data = std::move(data);
    entries.push_back(std::move(e));
  };
  add(24, u"", 1, Bytes{'<', 'x', '/', '>'});
  add(5, u"STARTDLG", 0, Bytes(30, 7));
  add(2, u"", 101, Bytes(77, 9));
  add(ResourceIcon, u"", 1, Bytes(40, 1));
  add(ResourceIcon, u"", 2, Bytes(40, 2));
  // A group starts with a six-byte header: reserved 0, type 1 for icons, and the number of images,
  // here 2. Each 14-byte entry that follows gives the image's size at offset 8 and, at offset 12,
  // the number of the icon resource with its bytes. The size of 40 must match the icon data added
  // above.
  Bytes group = {0, 0, 1, 0, 2, 0};
  for (uint16_t id : {1, 2}) {
    Bytes entry(14, 0);
    Put32(entry, 8, 40);
    Put16(entry, 12, id);
    group.insert(group.end(), entry.begin(), entry.end());
  }
  add(ResourceGroupIcon, u"", 100, group);
  return entries;
}

// Where the resource section stands decides how it can be changed: as the last section it can grow
// in place, with another section behind it it cannot, and without one it has to be created.
enum class Layout { ResourcesLast, RelocationsAfter, NoResources };

// A small PE32 or PE32+ program: a code section, the resources, and a relocation section after them on request.
Bytes MakeProgram(bool plus, Layout layout) {
  struct Section {
    const char* name;
    Bytes data;
  };
  std::vector<Section> sections = {{".text", Bytes(0x300, 0xC3)}};
  // The resource tree stores addresses, not offsets, for its data, so the section's address must
  // be known before it is built. It is 0x2000 because .text starts at 0x1000 and its 0x300 bytes
  // take up one step of 0x1000. If .text grew past 0x1000 bytes, this constant would no longer
  // agree with the address computed in the loop below.
  const uint32_t resourceRva = 0x2000;
  if (layout != Layout::NoResources) sections.push_back({".rsrc", BuildResourceSection(ModuleResources(), resourceRva)});
  if (layout == Layout::RelocationsAfter) sections.push_back({".reloc", Bytes(12, 0x5A)});
  // The headers take 0x400 bytes. With three sections in a PE32+ file the section table runs from
  // 0x188 to 0x200, so zero bytes remain behind it for the header of one more section.
  Bytes file(0x400, 0);
  file[0] = 'M';
  file[1] = 'Z';
  Put32(file, 0x3C, kHeaderAt);
  memcpy(&file[kHeaderAt], "PE\0\0", 4);
  const size_t coff = kHeaderAt + 4;
  Put16(file, coff, plus ? 0x8664 : 0x14C);
  Put16(file, coff + 2, static_cast<uint16_t>(sections.size()));
  // The optional header is its fixed part and 16 directory entries of 8 bytes: 112 + 128 = 240 for
  // PE32+, 96 + 128 = 224 for PE32. The section table begins right after it, so a wrong size here
  // would misplace every section header.
  const uint16_t optionalSize = plus ? 240 : 224;
  Put16(file, coff + 16, optionalSize);
  const size_t optional = coff + 20;
  Put16(file, optional, plus ? 0x20B : 0x10B);
  Put32(file, optional + 32, kSectionAlignment);
  Put32(file, optional + 36, kFileAlignment);
  Put32(file, optional + 60, 0x400);
  Put32(file, optional + (plus ? 108 : 92), 16);
  const size_t directories = optional + (plus ? 112 : 96);
  uint32_t rva = 0x1000;
  for (size_t i = 0; i < sections.size(); ++i) {
    const size_t header = optional + optionalSize + i * 40;
    // The name field is eight bytes, filled up with the zeros already there. It needs no
    // terminator, so a name may have eight characters but no more.
    memcpy(&file[header], sections[i].name, strlen(sections[i].name));
    const uint32_t size = static_cast<uint32_t>(sections[i].data.size());
    // The size in memory is exact, while the size in the file is rounded up: 0x300 bytes of .text
    // are stored as 0x400.
    Put32(file, header + 8, size);
    Put32(file, header + 12, rva);
    Put32(file, header + 16, AlignUp(size, kFileAlignment));
    // The data goes to the file's present end. That is a multiple of 0x200 in every round, since
    // the headers are and the resize below pads each section.
    Put32(file, header + 20, static_cast<uint32_t>(file.size()));
    if (strcmp(sections[i].name, ".rsrc") == 0) {
      // Entry 2 of the directories, eight bytes each, names the resources by address and exact
      // size. Without a .rsrc section it stays zero, which means that the program has none.
      Put32(file, directories + 2 * 8, rva);
      Put32(file, directories + 2 * 8 + 4, size);
    }
    file.insert(file.end(), sections[i].data.begin(), sections[i].data.end());
    file.resize(AlignUp(static_cast<uint32_t>(file.size()), kFileAlignment), 0);
    rva += AlignUp(size, kSectionAlignment);
  }
  // After the last section, rva is the first aligned address past all of them, which is the size
  // of the image in memory.
  Put32(file, optional + 56, rva);
  return file;
}

// Only the leading 40, the size of a bitmap header, makes this pass for an icon's bitmap; the rest
// is filler. The size must be at least 4.
Bytes Bitmap(uint8_t fill, size_t size) {
  Bytes image(size, fill);
  Put32(image, 0, 40);
  return image;
}

// Only the eight signature bytes are genuine, so the size must be at least 8. Nothing here could
// be decoded as a picture.
Bytes Png(size_t size) {
  Bytes image(size, 0x42);
  const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  memcpy(image.data(), signature, 8);
  return image;
}

// An icon file holding the images in the order given, its directory entries in the same order.
Bytes IconFile(const std::vector<IconImage>& images) {
  Bytes file(6 + 16 * images.size(), 0);
  Put16(file, 2, 1);
  Put16(file, 4, static_cast<uint16_t>(images.size()));
  for (size_t i = 0; i < images.size(); ++i) {
    const size_t at = 6 + 16 * i;
    file[at] = images[i].width;
    file[at + 1] = images[i].height;
    file[at + 2] = images[i].colorCount;
    Put16(file, at + 4, images[i].planes);
    Put16(file, at + 6, images[i].bitCount);
    Put32(file, at + 8, static_cast<uint32_t>(images[i].data.size()));
    // The offset is taken before the image is appended, so it is where the image will begin. For
    // three images the first lies at 6 + 3 * 16 = 54.
    Put32(file, at + 12, static_cast<uint32_t>(file.size()));
    file.insert(file.end(), images[i].data.begin(), images[i].data.end());
  }
  return file;
}

// The three differ in size, colour depth and format, so a swapped or shortened image cannot
// compare equal. Width and height are single bytes in which 0 stands for 256, as in the PNG's
// entry. Together they hold 5768 bytes, more than one step of 0x1000, so a resource section that
// takes them in must grow in memory as well as in the file.
std::vector<IconImage> ThreeImages() {
  return {{16, 16, 0, 1, 32, Bitmap(1, 1128)}, {0, 0, 0, 1, 32, Png(3000)}, {48, 48, 16, 1, 4, Bitmap(3, 1640)}};
}

// The texts go beyond ASCII so that the round trip also covers their UTF-16 form. The numeric
// versions are derived here, as building a resource from texts alone would leave them at their
// initial values. A failure is only noted with EXPECT, because ASSERT cannot be used in a function
// that returns a value.
VersionInfo SampleVersion() {
  VersionInfo info;
  info.texts = {{"ProductName", u"Ünïcødé App — Setup"},
                {"ProductVersion", u"2.3 beta"},
                {"FileVersion", u"2.3.1.7"},
                {"CompanyName", u"Example Ltd."},
                {"FileDescription", u"Installer"},
                {"LegalCopyright", u"© 2026 Example"}};
  std::string error;
  EXPECT_TRUE(DeriveNumericVersions(info, error));
  return info;
}

// Gives the first entry of a numbered type, or nullptr. The pointer goes into the vector passed
// in, so it holds only while that vector lives and is not changed. Types known by text are passed
// over, whatever their number field says.
const ResourceEntry* Find(const std::vector<ResourceEntry>& entries, uint16_t type) {
  for (const ResourceEntry& e : entries) {
    if (e.type.text.empty() && e.type.id == type) return &e;
  }
  return nullptr;
}

// Order counts: the same images in another order are not the same.
bool SameImages(const std::vector<IconImage>& a, const std::vector<IconImage>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].width != b[i].width || a[i].height != b[i].height || a[i].colorCount != b[i].colorCount ||
        a[i].planes != b[i].planes || a[i].bitCount != b[i].bitCount || a[i].data != b[i].data) {
      return false;
    }
  }
  return true;
}

// Sections in ascending order without gaps, the image size, the directory and the file's length agree.
void ExpectConsistentHeaders(const Bytes& file) {
  PeImage image;
  std::string error;
  ASSERT_TRUE(ReadPeImage(file, image, error)) << error;
  // The first section follows the headers at the next aligned address, here 0x400 rounded up to
  // 0x1000. Each later one must start exactly where the one before it ends after rounding.
  uint32_t nextRva = AlignUp(image.sizeOfHeaders, image.sectionAlignment);
  uint64_t fileEnd = 0;
  for (const PeSection& s : image.sections) {
    EXPECT_EQ(s.virtualAddress, nextRva) << std::string(s.name, 8);
    EXPECT_EQ(s.rawOffset % image.fileAlignment, 0u);
    EXPECT_EQ(s.rawSize % image.fileAlignment, 0u);
    // All of a section's bytes are in the file; none is left to be zero-filled on loading.
    EXPECT_GE(s.rawSize, s.virtualSize);
    nextRva = AlignUp(s.virtualAddress + s.virtualSize, image.sectionAlignment);
    fileEnd = std::max<uint64_t>(fileEnd, uint64_t(s.rawOffset) + s.rawSize);
  }
  EXPECT_EQ(ReadLe32(file, image.sizeOfImageOffset), nextRva);
  // The end of the furthest section is the end of the file, so neither missing bytes nor stray
  // ones behind the sections go unnoticed.
  EXPECT_EQ(fileEnd, file.size());
  uint32_t rva = 0, size = 0;
  PeDirectoryEntry(file, image, PeResourceDirectory, rva, size);
  size_t offset = 0;
  // The directory's whole range must lie in a section's data; the offset itself is not looked at.
  EXPECT_TRUE(PeOffsetOf(image, rva, size, offset));
}

// One combination of file format, place of the resources and what is to be written. The text in
// what becomes part of the test's name, so it may hold only letters, digits and underscores.
struct BrandingCase {
  const char* what;
  bool plus;
  Layout layout;
  bool icon;
  bool version;
};

class BrandingRoundTrip : public testing::TestWithParam<BrandingCase> {};

TEST_P(BrandingRoundTrip, OurReaderFindsWhatWasWrittenAndTheRestUnchanged) {
  const BrandingCase& c = GetParam();
  Bytes file = MakeProgram(c.plus, c.layout);
  ModuleBranding branding;
  if (c.icon) branding.icon = ThreeImages();
  branding.hasVersion = c.version;
  if (c.version) branding.version = SampleVersion();
  std::string error;
  ASSERT_TRUE(BrandModule(file, branding, error)) << error;
  ExpectConsistentHeaders(file);
  std::vector<ResourceEntry> entries;
  ASSERT_TRUE(ReadResources(file, entries, error)) << error;

  const ResourceEntry* group = Find(entries, ResourceGroupIcon);
  // With neither resources of its own nor an icon given, the module must not end up with an icon
  // group.
  if (c.layout == Layout::NoResources && !c.icon) {
    EXPECT_EQ(group, nullptr);
  } else {
    ASSERT_NE(group, nullptr);
    std::vector<IconImage> images;
    ASSERT_TRUE(IconGroupImages(entries, *group, images));
    if (c.icon) {
      EXPECT_TRUE(SameImages(images, ThreeImages()));
      // A replaced group keeps the number 100 from ModuleResources; in a module without resources
      // the new group gets number 1.
      EXPECT_EQ(group->name.id, c.layout == Layout::NoResources ? 1 : 100) << "the group keeps its number";
    } else {
      EXPECT_EQ(images.size(), 2u) << "the module's own icon stays";
    }
  }
  const ResourceEntry* version = Find(entries, ResourceVersion);
  if (c.version) {
    ASSERT_NE(version, nullptr);
    VersionInfo read;
    ASSERT_TRUE(ParseVersionResource(version->data, read));
    const VersionInfo given = SampleVersion();
    EXPECT_EQ(read.texts, given.texts);
    EXPECT_EQ(read.fileVersion[0], 0x00020003u);
    EXPECT_EQ(read.fileVersion[1], 0x00010007u);
    EXPECT_EQ(read.productVersion[0], 0x00020003u);
    EXPECT_EQ(read.productVersion[1], 0u);
  } else {
    // ModuleResources holds no version, so one found here would have been written without being
    // asked for.
    EXPECT_EQ(version, nullptr);
  }
  if (c.layout != Layout::NoResources) {
    for (const ResourceEntry& before : ModuleResources()) {
      // Icons and their group may have been replaced and were checked above.
      if (before.type.id == ResourceIcon || before.type.id == ResourceGroupIcon) continue;
      bool kept = false;
      for (const ResourceEntry& after : entries) {
        kept |= after.type == before.type && after.name == before.name && after.data == before.data &&
                after.language == before.language;
      }
      EXPECT_TRUE(kept) << "resource of type " << before.type.id;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrandingRoundTrip,
    testing::Values(BrandingCase{"IconOnlyPe32", false, Layout::ResourcesLast, true, false},
                    BrandingCase{"VersionOnlyPe32Plus", true, Layout::ResourcesLast, false, true},
                    BrandingCase{"BothPe32", false, Layout::ResourcesLast, true, true},
                    BrandingCase{"BothPe32PlusNewSection", true, Layout::RelocationsAfter, true, true},
                    BrandingCase{"IconOnlyPe32NewSection", false, Layout::RelocationsAfter, true, false},
                    BrandingCase{"BothWithoutResources", true, Layout::NoResources, true, true},
                    BrandingCase{"VersionWithoutResources", false, Layout::NoResources, false, true}),
    [](const testing::TestParamInfo<BrandingCase>& info) { return std::string(info.param.what); });

// The images make the section larger than it was. Being the last, it can grow without moving
// anything, so its address and file offset stay and no section is added.
TEST(ModuleResourcesTest, ARebuiltLastSectionStaysWhereItWas) {
  Bytes file = MakeProgram(true, Layout::ResourcesLast);
  PeImage before, after;
  std::string error;
  ASSERT_TRUE(ReadPeImage(file, before, error));
  ModuleBranding branding;
  branding.icon = ThreeImages();
  ASSERT_TRUE(BrandModule(file, branding, error)) << error;
  ASSERT_TRUE(ReadPeImage(file, after, error));
  ASSERT_EQ(after.sections.size(), before.sections.size());
  EXPECT_EQ(after.sections.back().virtualAddress, before.sections.back().virtualAddress);
  EXPECT_EQ(after.sections.back().rawOffset, before.sections.back().rawOffset);
}

// Grown in place, the resources would run into .reloc at the next address. They go to a new
// section at the end instead, and the directory is pointed at it; the old section keeps its
// address, so that those after it need not move.
TEST(ModuleResourcesTest, ResourcesBeforeAnotherSectionGoToANewLastSection) {
  Bytes file = MakeProgram(false, Layout::RelocationsAfter);
  PeImage before, after;
  std::string error;
  ASSERT_TRUE(ReadPeImage(file, before, error));
  ModuleBranding branding;
  branding.hasVersion = true;
  branding.version = SampleVersion();
  ASSERT_TRUE(BrandModule(file, branding, error)) << error;
  ASSERT_TRUE(ReadPeImage(file, after, error));
  ASSERT_EQ(after.sections.size(), before.sections.size() + 1);
  uint32_t rva = 0, size = 0;
  PeDirectoryEntry(file, after, PeResourceDirectory, rva, size);
  EXPECT_EQ(rva, after.sections.back().virtualAddress);
  // The length is given because the padding zeros are part of the comparison; without it the
  // string would end at the first of them.
  EXPECT_EQ(std::string(after.sections.back().name, 8), std::string(".rsrc\0\0\0", 8));
  EXPECT_EQ(std::string(after.sections[1].name, 8), ".oldrsrc") << "only one section is named as the resources";
  EXPECT_EQ(after.sections[1].virtualAddress, before.sections[1].virtualAddress);
}

TEST(ModuleResourcesTest, ReplacedGroupTakesFreeNumbersAndKeepsIconsOthersUse) {
  std::vector<ResourceEntry> entries = ModuleResources();
  ResourceEntry other = *Find(entries, ResourceGroupIcon);
  // A second group, 200, shares icon 2 with group 100, the one to be replaced. Icon 2 must
  // therefore survive, while icon 1 loses its only user.
  other.name.id = 200;
  other.data = {0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0, 2, 0};  // lists icon 2
  entries.push_back(other);
  ReplaceIconGroup(entries, ThreeImages());
  std::vector<uint16_t> icons;
  for (const ResourceEntry& e : entries) {
    if (e.type.id == ResourceIcon) icons.push_back(e.name.id);
  }
  // Icon 2 stays in its place and the new images follow with the lowest free numbers: 1, just
  // freed, then 3 and 4, as 2 is taken.
  EXPECT_EQ(icons, (std::vector<uint16_t>{2, 1, 3, 4})) << "icon 1 was the replaced group's alone";
  const ResourceEntry* group = Find(entries, ResourceGroupIcon);
  ASSERT_NE(group, nullptr);
  // The new group 100 is placed behind the entries that stay, so the search from the front meets
  // group 200 first.
  EXPECT_EQ(group->name.id, 200) << "the first group left is the other one";
  std::vector<IconImage> images;
  for (const ResourceEntry& e : entries) {
    if (e.type.id == ResourceGroupIcon && e.name.id == 100) {
      ASSERT_TRUE(IconGroupImages(entries, e, images));
    }
  }
  EXPECT_TRUE(SameImages(images, ThreeImages()));
}

TEST(ModuleResourcesTest, ChecksumCountsEveryWordButItself) {
  Bytes file = MakeProgram(false, Layout::ResourcesLast);
  PeImage image;
  std::string error;
  ASSERT_TRUE(ReadPeImage(file, image, error));
  SetPeChecksum(file, image);
  const uint32_t sum = ReadLe32(file, image.checksumOffset);
  // The field was zero when the sum was first taken and holds the sum now. An equal result shows
  // that its content does not enter the calculation.
  EXPECT_EQ(PeChecksum(file, image), sum) << "the stored checksum is not counted";
  file.push_back(0x11);  // an odd length: the last byte counts as a word of its own
  // The file's length is part of the checksum: the new byte adds 0x11 and the greater length adds
  // 1.
  EXPECT_EQ(PeChecksum(file, image), sum + 0x11 + 1);
}

TEST(ModuleResourcesTest, RefusesWhatItCannotChangeSafely) {
  std::string error;
  ModuleBranding branding;
  branding.icon = ThreeImages();

  Bytes notPe(4096, 0);
  EXPECT_FALSE(BrandModule(notPe, branding, error));

  Bytes signedFile = MakeProgram(false, Layout::ResourcesLast);
  PeImage image;
  ASSERT_TRUE(ReadPeImage(signedFile, image, error));
  // A certificate entry marks the file as signed, and any change to the file would break the
  // signature. Filling in the directory entry is enough for the refusal.
  SetPeDirectoryEntry(signedFile, image, PeCertificateDirectory, 0x800, 0x100);
  const Bytes signedCopy = signedFile;
  EXPECT_FALSE(BrandModule(signedFile, branding, error));
  EXPECT_NE(error.find("signed"), std::string::npos) << error;
  EXPECT_EQ(signedFile, signedCopy) << "nothing changed";

  // No free room after the section table for the header of a new section.
  Bytes full = MakeProgram(true, Layout::RelocationsAfter);
  ASSERT_TRUE(ReadPeImage(full, image, error));
  // The 40 bytes right behind the table are where the next section header would go. Bytes other
  // than zero there count as in use, and this layout needs a new section.
  memset(&full[image.sectionTableOffset + image.sections.size() * 40], 0xEE, 40);
  EXPECT_FALSE(BrandModule(full, branding, error));
  EXPECT_NE(error.find("section header"), std::string::npos) << error;

  // The resources' section claims more raw data than the file holds: the tree's root lies past the file's end.
  Bytes cut = MakeProgram(false, Layout::ResourcesLast);
  ASSERT_TRUE(ReadPeImage(cut, image, error));
  // The section's data starts at 0x800, so the file now ends at 0x700, before the tree's first
  // byte. The header still gives the old offset and size.
  cut.resize(image.sections[1].rawOffset - 0x100);
  std::vector<ResourceEntry> none;
  EXPECT_FALSE(ReadResources(cut, none, error));
  EXPECT_FALSE(BrandModule(cut, branding, error));

  // The resources' section claims so much raw data that its offset and size pass 4 GiB together: the tree is read
  // up to the file's end, never past it.
  Bytes huge = MakeProgram(false, Layout::ResourcesLast);
  ASSERT_TRUE(ReadPeImage(huge, image, error));
  std::vector<ResourceEntry> whole;
  ASSERT_TRUE(ReadResources(huge, whole, error)) << error;
  // The field at 40 + 16 is the raw size of the second section. With its offset of 0x800 the sum
  // is 0x1000000FF, which in 32 bits would wrap to 0xFF and look like an end near the file's
  // start.
  WriteLe32(huge, image.sectionTableOffset + 40 + 16, 0xFFFFFFFFu - image.sections[1].rawOffset + 0x100);
  std::vector<ResourceEntry> read;
  EXPECT_TRUE(ReadResources(huge, read, error)) << error;
  EXPECT_EQ(whole.size(), read.size());

  // A section table that does not describe the file: a section's data far past its end, addresses near 4 GiB.
  for (const uint32_t field : {20u, 12u}) {
    Bytes wild = MakeProgram(true, Layout::NoResources);
    ASSERT_TRUE(ReadPeImage(wild, image, error));
    WriteLe32(wild, image.sectionTableOffset + field, 0xF8000000u);
    const Bytes wildCopy = wild;
    EXPECT_FALSE(BrandModule(wild, branding, error)) << field;
    EXPECT_NE(error.find("does not describe the file"), std::string::npos) << error;
    EXPECT_EQ(wild, wildCopy);
  }

  // A tree entry that points past the section.
  Bytes damaged = MakeProgram(false, Layout::ResourcesLast);
  ASSERT_TRUE(ReadPeImage(damaged, image, error));
  const size_t root = image.sections[1].rawOffset;
  // The first entry follows the root's 16-byte header, and its second half is at 4. The top bit
  // says that it leads to another directory, and 0x7FFF0 lies far beyond the section's few hundred
  // bytes.
  WriteLe32(damaged, root + 16 + 4, 0x80000000u | 0x7FFF0);
  std::vector<ResourceEntry> entries;
  EXPECT_FALSE(ReadResources(damaged, entries, error));
  EXPECT_FALSE(BrandModule(damaged, branding, error));
}

struct IconCase {
  const char* what;
  Bytes file;
  const char* error;  // nullptr: read, with the images of ThreeImages() when it is that file
};

// Takes the file by value, so the good file stays as it is for the next case. A width of 2 writes
// 16 bits, any other width 32.
Bytes Patched(Bytes file, size_t at, uint32_t value, int width) {
  width == 2 ? Put16(file, at, static_cast<uint16_t>(value)) : Put32(file, at, value);
  return file;
}

TEST(IconFileTest, ReadsGoodFilesAndNamesWhatIsWrongWithBadOnes) {
  // The offsets in the cases follow from this file: a 6-byte header, three entries of 16 bytes,
  // and the first image at 54. In an entry the size is at 8 and the offset at 12, so 6 + 32 + 8 is
  // the third image's size; 1641 takes it one byte past the end.
  const Bytes good = IconFile(ThreeImages());
  const std::vector<IconCase> cases = {
      {"three images, PNG among them", good, nullptr},
      {"one 256-pixel PNG", IconFile({{0, 0, 0, 0, 0, Png(100)}}), nullptr},
      {"empty", Bytes{}, "not an icon file"},
      {"a text file", Bytes{'h', 'e', 'l', 'l', 'o', '\n', 'w', 'o'}, "not an icon file"},
      {"a cursor", Patched(good, 2, 2, 2), "a cursor"},
      {"no image", Bytes{0, 0, 1, 0, 0, 0}, "holds no image"},
      {"directory cut short", Bytes(good.begin(), good.begin() + 30), "cut short"},
      {"last image past the end", Patched(good, 6 + 32 + 8, 1640 + 1, 4), "image 3 of 3 lies outside"},
      {"offset past the end", Patched(good, 6 + 16 + 12, 0xFFFFFFF0u, 4), "image 2 of 3 lies outside"},
      {"image of no bytes", Patched(good, 6 + 8, 0, 4), "lies outside"},
      {"image neither bitmap nor PNG", Patched(good, 6 + 48, 0x1234, 4), "neither a bitmap nor a PNG"},
  };
  for (const IconCase& c : cases) {
    std::vector<IconImage> images;
    std::string error;
    const bool read = ReadIconFile(c.file, images, error);
    if (c.error == nullptr) {
      EXPECT_TRUE(read) << c.what << ": " << error;
      if (c.file == good) {
        EXPECT_TRUE(SameImages(images, ThreeImages())) << c.what;
      }
    } else {
      EXPECT_FALSE(read) << c.what;
      // Only a part of the message is compared, so its wording may change around that part.
      EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
  }
}

TEST(IconFileTest, ImagesInAnyOrderInTheFileKeepTheDirectoryOrder) {
  // The directory lists the images in the reverse order of their bytes.
  std::vector<IconImage> three = ThreeImages();
  Bytes file = IconFile({three[2], three[1], three[0]});
  std::vector<IconImage> images;
  std::string error;
  ASSERT_TRUE(ReadIconFile(file, images, error)) << error;
  EXPECT_TRUE(SameImages(images, {three[2], three[1], three[0]}));
}

struct NumberCase {
  const char16_t* text;
  bool fits;
  uint32_t high, low;
};

// Up to four parts are read, and missing ones count as 0. Reading ends at the first character that
// does not fit, so "1..2" gives just 1 and "v1.2" gives 0, neither being an error; a fifth part is
// ignored. A part above 65535 does not fit its 16 bits and fails.
TEST(VersionResourceTest, NumbersComeFromTheStartOfTheText) {
  const NumberCase cases[] = {
      {u"2.3.1-beta", true, 0x00020003, 0x00010000}, {u"1.2.3.4.5", true, 0x00010002, 0x00030004},
      {u"10", true, 0x000A0000, 0},                  {u"v1.2", true, 0, 0},
      {u"1..2", true, 0x00010000, 0},                {u"2024 Edition", true, 0x07E80000, 0},
      {u"65535.0.0.65535", true, 0xFFFF0000, 0xFFFF}, {u"65536", false, 0, 0},
      {u"1.2.99999", false, 0, 0},
  };
  for (const NumberCase& c : cases) {
    uint32_t version[2] = {0, 0};
    EXPECT_EQ(NumericVersion(c.text, version), c.fits);
    if (c.fits) {
      EXPECT_EQ(version[0], c.high);
      EXPECT_EQ(version[1], c.low);
    }
  }
}

// When only one of the two texts is given, its number serves for both: 4.5.6 gives 0x00040005 and
// 0x00060000, whichever key carries it. A part that is too large fails with an error that names
// the key.
TEST(VersionResourceTest, OneVersionGivesBothNumbers) {
  for (const char* key : {"FileVersion", "ProductVersion"}) {
    VersionInfo info;
    info.texts = {{key, u"4.5.6"}};
    std::string error;
    ASSERT_TRUE(DeriveNumericVersions(info, error));
    EXPECT_EQ(info.fileVersion[0], 0x00040005u) << key;
    EXPECT_EQ(info.productVersion[1], 0x00060000u) << key;
  }
  VersionInfo tooLarge;
  tooLarge.texts = {{"ProductVersion", u"1.70000"}};
  std::string error;
  EXPECT_FALSE(DeriveNumericVersions(tooLarge, error));
  EXPECT_NE(error.find("ProductVersion"), std::string::npos);
}

TEST(VersionResourceTest, BlocksAreWholeAndAligned) {
  VersionInfo info;
  info.texts = {{"CompanyName", u"A"}, {"ProductName", u"Odd length!"}};
  const Bytes data = BuildVersionResource(info);
  EXPECT_EQ(ReadLe16(data, 0), data.size()) << "the root block covers the whole resource";
  EXPECT_EQ(ReadLe16(data, 2), 52) << "the fixed part's size";
  VersionInfo read;
  ASSERT_TRUE(ParseVersionResource(data, read));
  EXPECT_EQ(read.texts, info.texts);
  // The root's header and key take 40 bytes with padding and the fixed part another 52, so 60
  // bytes end in the middle of the fixed part.
  Bytes cut(data.begin(), data.begin() + 60);
  EXPECT_FALSE(ParseVersionResource(cut, read));
}

// The answer is the key in its standard spelling, whatever case was asked for. The whole name must
// match, so a mere beginning of one gives nullptr, as does a key that is not supported.
TEST(VersionResourceTest, KeysAreKnownByNameInAnyCase) {
  EXPECT_STREQ(VersionKeyNamed("productname"), "ProductName");
  EXPECT_STREQ(VersionKeyNamed("LegalCopyright"), "LegalCopyright");
  EXPECT_EQ(VersionKeyNamed("Comments"), nullptr);
  EXPECT_EQ(VersionKeyNamed("ProductNam"), nullptr);
}

}  // namespace
