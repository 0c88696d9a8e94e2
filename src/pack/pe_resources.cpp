/*
 * Flattens the type, name and language tree of a PE file's resources into a list of entries, and
 * lays such a list out as a new resource section. Reading recurses through the tree with offsets
 * checked against the section that holds it. Writing sorts the entries, works out the sizes of the
 * directories, fills them in, and then either rebuilds the last section where it is or appends a
 * new one. The new tree replaces the old one as a whole, so an entry missing from the list is gone
 * from the program's resources. The checks that can fail come before the first change to the
 * bytes.
 */
#include "pack/pe_resources.h"

#include <string.h>

#include <algorithm>

#include "pack/pe_image.h"

namespace {

// In a name field this bit marks the offset of a text instead of a number; in a target field, a
// subdirectory instead of a data entry.
constexpr uint32_t kHighBit = 0x80000000u;
constexpr uint32_t kDirectoryHeader = 16;
constexpr uint32_t kDirectoryEntry = 8;
constexpr uint32_t kDataEntry = 16;
// A tree whose entries point at each other could otherwise name the same data without end.
constexpr size_t kMostEntries = 100000;
constexpr uint32_t kInitializedReadable = 0x40000040u;

// The resource tree's bytes: offsets inside it are counted from its root.
struct TreeBytes {
  // Both references must outlive the tree; offsets given to Holds are relative to root, so root is
  // added again for each read.
  const std::vector<uint8_t>& file;
  const PeImage& image;
  size_t root;
  size_t size;
  bool Holds(uint64_t at, uint64_t length) const { return at + length <= size; }
};

bool ReadName(const TreeBytes& tree, uint32_t field, ResourceName& name) {
  name = ResourceName();
  if ((field & kHighBit) == 0) {
    name.id = static_cast<uint16_t>(field);
    return true;
  }
  const uint32_t at = field & ~kHighBit;
  if (!tree.Holds(at, 2)) return false;
  const uint32_t length = ReadLe16(tree.file, tree.root + at);
  // A text of length 0 is refused because an empty text in ResourceName means that the number
  // counts.
  if (length == 0 || !tree.Holds(at + 2, uint64_t(length) * 2)) return false;
  for (uint32_t i = 0; i < length; ++i) {
    name.text.push_back(static_cast<char16_t>(ReadLe16(tree.file, tree.root + at + 2 + 2 * i)));
  }
  return true;
}

// The data is found by its address in the image, not by an offset from the root, so it may lie in
// another section than the tree. PeOffsetOf goes by the section headers alone, which may promise
// more than the file has; hence the comparison with the file's size, written as a subtraction that
// cannot wrap once offset is known to be within it.
bool ReadData(const TreeBytes& tree, uint32_t at, ResourceEntry& entry) {
  if (!tree.Holds(at, kDataEntry)) return false;
  const uint32_t rva = ReadLe32(tree.file, tree.root + at);
  const uint32_t size = ReadLe32(tree.file, tree.root + at + 4);
  entry.codePage = ReadLe32(tree.file, tree.root + at + 8);
  size_t offset = 0;
  if (!PeOffsetOf(tree.image, rva, size, offset) || offset > tree.file.size() || size > tree.file.size() - offset) {
    return false;
  }
  entry.data.assign(tree.file.begin() + offset, tree.file.begin() + offset + size);
  return true;
}

// One directory of the tree at level 0 (types), 1 (names) or 2 (languages, whose entries are the data).
bool ReadDirectory(const TreeBytes& tree, uint32_t at, int level, ResourceEntry& path,
                   std::vector<ResourceEntry>& entries) {
  if (!tree.Holds(at, kDirectoryHeader)) return false;
  // Entries with texts and entries with numbers are counted apart in the header but stand in one
  // array.
  const uint32_t count = uint32_t(ReadLe16(tree.file, tree.root + at + 12)) + ReadLe16(tree.file, tree.root + at + 14);
  if (!tree.Holds(at + kDirectoryHeader, uint64_t(count) * kDirectoryEntry)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entryAt = tree.root + at + kDirectoryHeader + i * kDirectoryEntry;
    const uint32_t nameField = ReadLe32(tree.file, entryAt);
    const uint32_t target = ReadLe32(tree.file, entryAt + 4);
    const bool isDirectory = (target & kHighBit) != 0;
    // Directories are demanded at levels 0 and 1 and data at level 2, so the recursion ends after
    // three levels even when a directory points back at itself or at the root.
    if (isDirectory != (level < 2) || entries.size() >= kMostEntries) return false;
    if (level == 0 && !ReadName(tree, nameField, path.type)) return false;
    if (level == 1 && !ReadName(tree, nameField, path.name)) return false;
    if (level == 2) {
      path.language = static_cast<uint16_t>(nameField);
      if (!ReadData(tree, target, path)) return false;
      // One path is shared by the whole walk: each level overwrites its own part, and the copy
      // taken here carries the type and name set by the levels above.
      entries.push_back(path);
    } else if (!ReadDirectory(tree, target & ~kHighBit, level + 1, path, entries)) {
      return false;
    }
  }
  return true;
}

// The order the PE format asks of a directory: texts before numbers, both ascending. Texts are
// compared by their UTF-16 units, so upper and lower case differ.
bool NameBefore(const ResourceName& a, const ResourceName& b) {
  if (a.text.empty() != b.text.empty()) return !a.text.empty();
  return a.text.empty() ? a.id < b.id : a.text < b.text;
}

bool EntryBefore(const ResourceEntry& a, const ResourceEntry& b) {
  if (!(a.type == b.type)) return NameBefore(a.type, b.type);
  if (!(a.name == b.name)) return NameBefore(a.name, b.name);
  return a.language < b.language;
}

// Groups are runs in the sorted list, kept as indexes into it, so they hold good only while that
// list stays unchanged.
struct NameGroup {
  size_t first;  // index of the first entry (sorted) with this type and name
  size_t count;
};
struct TypeGroup {
  size_t first;
  std::vector<NameGroup> names;
};

// Needs entries ordered by EntryBefore, as it compares an entry with the latest group only. Type
// and name pairs (3,1), (3,2), (14,2) give type 3 from index 0 with two names, and type 14 from
// index 2 with one: a new type starts with no names, so an equal name under it opens a group of
// its own.
std::vector<TypeGroup> GroupSorted(const std::vector<ResourceEntry>& sorted) {
  std::vector<TypeGroup> types;
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (types.empty() || !(sorted[types.back().first].type == sorted[i].type)) types.push_back({i, {}});
    std::vector<NameGroup>& names = types.back().names;
    if (names.empty() || !(sorted[names.back().first].name == sorted[i].name)) names.push_back({i, 0});
    names.back().count++;
  }
  return types;
}

// firsts holds one index per group, so a type or name with several entries below it counts once.
uint32_t CountNamed(const std::vector<ResourceEntry>& sorted, const std::vector<size_t>& firsts, bool byType) {
  uint32_t named = 0;
  for (size_t i : firsts) named += !(byType ? sorted[i].type : sorted[i].name).text.empty();
  return named;
}

// Writes the tree level by level: the root, the type directories, the name directories, the data entries, the
// texts, then the data, each at an offset counted from the section's start.
class SectionWriter {
 public:
  // Keeps a reference to the list, which must outlive the writer.
  SectionWriter(const std::vector<ResourceEntry>& sorted, uint32_t sectionRva) : sorted_(sorted), rva_(sectionRva) {}

  // The start of each level is worked out before anything is written, since a directory points
  // forward at those below it. For a single entry a directory takes 16 + 8 = 24 bytes: the type
  // directory is at 24, the name directory at 48, the data entry at 72 and the texts start at 88.
  std::vector<uint8_t> Write() {
    const std::vector<TypeGroup> types = GroupSorted(sorted_);
    uint32_t typeAt = Directory(types.size());
    uint32_t nameAt = typeAt;
    for (const TypeGroup& type : types) nameAt += Directory(type.names.size());
    uint32_t dataEntryAt = nameAt;
    for (const TypeGroup& type : types) {
      for (const NameGroup& name : type.names) dataEntryAt += Directory(name.count);
    }
    textAt_ = dataEntryAt + static_cast<uint32_t>(sorted_.size()) * kDataEntry;
    // The header fields that are not written later, such as time stamp and version, stay 0.
    bytes_.assign(textAt_, 0);
    std::vector<size_t> typeFirsts;
    for (const TypeGroup& type : types) typeFirsts.push_back(type.first);
    uint32_t rootEntry = Header(0, CountNamed(sorted_, typeFirsts, true), types.size());
    for (const TypeGroup& type : types) {
      // NameField may grow bytes_ and move it, which does no harm as positions are kept as
      // offsets, not pointers.
      Entry(rootEntry, NameField(sorted_[type.first].type), kHighBit | typeAt);
      rootEntry += kDirectoryEntry;
      std::vector<size_t> nameFirsts;
      for (const NameGroup& name : type.names) nameFirsts.push_back(name.first);
      uint32_t typeEntry = Header(typeAt, CountNamed(sorted_, nameFirsts, false), type.names.size());
      // From here typeAt and nameAt serve as cursors. They move on in the order in which the sizes
      // were added up above, and nameAt runs on across types because the name directories of all
      // types lie in one row.
      typeAt += Directory(type.names.size());
      for (const NameGroup& name : type.names) {
        Entry(typeEntry, NameField(sorted_[name.first].name), kHighBit | nameAt);
        typeEntry += kDirectoryEntry;
        uint32_t nameEntry = Header(nameAt, 0, name.count);
        nameAt += Directory(name.count);
        for (size_t i = name.first; i < name.first + name.count; ++i) {
          // No high bit here: the target is a data entry, found by the entry's index in the sorted
          // list, so dataEntryAt itself stays put.
          Entry(nameEntry, sorted_[i].language, dataEntryAt + static_cast<uint32_t>(i) * kDataEntry);
          nameEntry += kDirectoryEntry;
        }
      }
    }
    // Has to follow the loops: they append the texts to the end of bytes_, and the data goes
    // behind the last of them.
    WriteData(dataEntryAt);
    return bytes_;
  }

 private:
  static uint32_t Directory(size_t entries) {
    return kDirectoryHeader + static_cast<uint32_t>(entries) * kDirectoryEntry;
  }

  // The directory header at; returns where its first entry goes.
  uint32_t Header(uint32_t at, uint32_t named, size_t total) {
    WriteLe16(bytes_, at + 12, static_cast<uint16_t>(named));
    WriteLe16(bytes_, at + 14, static_cast<uint16_t>(total - named));
    return at + kDirectoryHeader;
  }

  void Entry(uint32_t at, uint32_t nameField, uint32_t target) {
    WriteLe32(bytes_, at, nameField);
    WriteLe32(bytes_, at + 4, target);
  }

  // A number as it is; a text appended after the data entries as its length and UTF-16 units.
  uint32_t NameField(const ResourceName& name) {
    if (name.text.empty()) return name.id;
    // The data entries end at a multiple of 8 and a text takes an even number of bytes, so the
    // 16-bit units stay aligned.
    const uint32_t at = static_cast<uint32_t>(bytes_.size());
    bytes_.resize(at + 2 + 2 * name.text.size());
    WriteLe16(bytes_, at, static_cast<uint16_t>(name.text.size()));
    for (size_t i = 0; i < name.text.size(); ++i) WriteLe16(bytes_, at + 2 + 2 * i, name.text[i]);
    return kHighBit | at;
  }

  // Data starts at multiples of 8, with zeros in the gap: after 94 bytes the next piece goes to
  // 96. Its entry gets an address in the image, the section's plus the offset, unlike the offsets
  // in the directories; the finished bytes therefore fit only the section address given to the
  // constructor.
  void WriteData(uint32_t dataEntryAt) {
    for (size_t i = 0; i < sorted_.size(); ++i) {
      const std::vector<uint8_t>& data = sorted_[i].data;
      const uint32_t at = AlignUp(static_cast<uint32_t>(bytes_.size()), 8);
      bytes_.resize(at);
      bytes_.insert(bytes_.end(), data.begin(), data.end());
      const uint32_t entry = dataEntryAt + static_cast<uint32_t>(i) * kDataEntry;
      WriteLe32(bytes_, entry, rva_ + at);
      WriteLe32(bytes_, entry + 4, static_cast<uint32_t>(data.size()));
      WriteLe32(bytes_, entry + 8, sorted_[i].codePage);
    }
  }

  const std::vector<ResourceEntry>& sorted_;
  uint32_t rva_;
  uint32_t textAt_ = 0;
  std::vector<uint8_t> bytes_;
};

// The section that starts at the resource tree when it is the last one in the image and in the file, with
// nothing after it: the one that can be rebuilt where it is.
int RebuildableSection(const std::vector<uint8_t>& file, const PeImage& image, uint32_t resourceRva) {
  // The highest address and the highest end in the file are looked for separately, as the table
  // need not be in either order.
  int last = -1;
  uint64_t lastRawEnd = 0;
  for (size_t i = 0; i < image.sections.size(); ++i) {
    const PeSection& s = image.sections[i];
    if (last < 0 || s.virtualAddress > image.sections[last].virtualAddress) last = static_cast<int>(i);
    if (uint64_t(s.rawOffset) + s.rawSize > lastRawEnd) lastRawEnd = uint64_t(s.rawOffset) + s.rawSize;
  }
  // The tree must start exactly where the section does; anything in front of it would be lost in a
  // rebuild.
  if (last < 0 || resourceRva == 0 || image.sections[last].virtualAddress != resourceRva) return -1;
  const PeSection& s = image.sections[last];
  // Bytes behind the section, such as data appended to the program, would be cut off by the
  // rebuild, so they rule it out.
  if (uint64_t(s.rawOffset) + s.rawSize != lastRawEnd || lastRawEnd != file.size()) return -1;
  return last;
}

// The new header needs 40 zero bytes between the table's end and the first raw data. With a table
// at 0x178 and five sections it would take 0x240 to 0x268, which fits before data at 0x400.
// Sections without raw data are passed over, since their offset says nothing about where bytes
// lie; bytes other than zero may belong to something else and are not overwritten.
bool RoomForSectionHeader(const std::vector<uint8_t>& file, const PeImage& image) {
  const uint64_t at = image.sectionTableOffset + image.sections.size() * 40;
  uint64_t firstRaw = image.sizeOfHeaders;
  for (const PeSection& s : image.sections) {
    if (s.rawSize != 0 && s.rawOffset < firstRaw) firstRaw = s.rawOffset;
  }
  if (at + 40 > firstRaw || at + 40 > file.size()) return false;
  for (uint64_t i = at; i < at + 40; ++i) {
    if (file[i] != 0) return false;
  }
  return true;
}

// The section that held the resources before a new last section took them over keeps its bytes, but no longer
// its name: tools that look for the resources by the section's name would find the old ones.
void RenameOldResourceSection(std::vector<uint8_t>& file, PeImage& image, uint32_t resourceRva) {
  for (size_t i = 0; i < image.sections.size(); ++i) {
    // A copy, because WritePeSection assigns it to the same place in the list and in the file.
    // Resources inside a section of another name leave that name as it is.
    PeSection s = image.sections[i];
    if (resourceRva >= s.virtualAddress && resourceRva < s.virtualAddress + s.virtualSize &&
        memcmp(s.name, ".rsrc\0\0\0", 8) == 0) {
      memcpy(s.name, ".oldrsrc", 8);
      WritePeSection(file, image, i, s);
    }
  }
}

// Sections whose data lies in the file and whose addresses leave room for one more: what a rewrite can rely on.
bool SectionsFit(const std::vector<uint8_t>& file, const PeImage& image) {
  // WriteResources adds section addresses and sizes in 32 bits. Keeping each end plus one
  // alignment step within 2 GiB means that neither that sum nor rounding it up can wrap.
  constexpr uint64_t kLargestImage = 0x80000000u;
  if (image.fileAlignment > 0x10000 || image.sectionAlignment > 0x1000000 || image.sizeOfHeaders > file.size()) {
    return false;
  }
  for (const PeSection& s : image.sections) {
    if (s.rawSize != 0 && uint64_t(s.rawOffset) + s.rawSize > file.size()) return false;
    const uint64_t size = s.virtualSize > s.rawSize ? s.virtualSize : s.rawSize;
    if (uint64_t(s.virtualAddress) + size + image.sectionAlignment > kLargestImage) return false;
  }
  return true;
}

}  // namespace

bool ReadResources(const std::vector<uint8_t>& file, std::vector<ResourceEntry>& entries, std::string& error) {
  entries.clear();
  PeImage image;
  if (!ReadPeImage(file, image, error)) return false;
  uint32_t rva = 0, size = 0;
  PeDirectoryEntry(file, image, PeResourceDirectory, rva, size);
  // A program without resources is no error: the list is empty and a first entry can be added to
  // it.
  if (rva == 0) return true;
  size_t root = 0;
  if (!PeOffsetOf(image, rva, kDirectoryHeader, root) || root + kDirectoryHeader > file.size()) {
    error = "the resource directory lies outside the sections";
    return false;
  }
  // The tree ends where the section holding its root ends, or the file does; the sum is made in 64 bits, as a
  // section's offset and size from a damaged header may pass 4 GiB together.
  uint64_t end = root;
  for (const PeSection& s : image.sections) {
    const uint64_t sectionEnd = uint64_t(s.rawOffset) + s.rawSize;
    if (root >= s.rawOffset && root < sectionEnd) end = sectionEnd;
  }
  // The root's 16 bytes were found to lie in the file, so end stays above root and the size below
  // cannot go negative.
  end = std::min<uint64_t>(end, file.size());
  const TreeBytes tree{file, image, root, static_cast<size_t>(end - root)};
  ResourceEntry path;
  if (!ReadDirectory(tree, 0, 0, path, entries)) {
    // Drops what was read before the damage, so a caller does not write back half a tree.
    entries.clear();
    error = "the resource tree is damaged";
    return false;
  }
  return true;
}

// Sorts a copy, so the caller's order does not matter. Entries equal in type, name and language
// are not merged; they keep the order they were given in.
std::vector<uint8_t> BuildResourceSection(const std::vector<ResourceEntry>& entries, uint32_t sectionRva) {
  std::vector<ResourceEntry> sorted = entries;
  std::stable_sort(sorted.begin(), sorted.end(), EntryBefore);
  return SectionWriter(sorted, sectionRva).Write();
}

bool WriteResources(std::vector<uint8_t>& file, const std::vector<ResourceEntry>& entries, std::string& error) {
  PeImage image;
  if (!ReadPeImage(file, image, error)) return false;
  uint32_t rva = 0, size = 0;
  PeDirectoryEntry(file, image, PeCertificateDirectory, rva, size);
  if (rva != 0 || size != 0) {
    error = "the file is signed, and a change of its resources would break the signature";
    return false;
  }
  if (!SectionsFit(file, image)) {
    error = "its section table does not describe the file (sections outside it or beyond 2 GiB)";
    return false;
  }
  // SetPeDirectoryEntry writes without a check of its own, so the place must be known to exist.
  if (image.directoryCount <= PeResourceDirectory) {
    error = "the file has no place for a resource directory";
    return false;
  }
  PeDirectoryEntry(file, image, PeResourceDirectory, rva, size);
  const int rebuilt = RebuildableSection(file, image, rva);
  PeSection section{};
  uint32_t oldRawSize = 0;
  if (rebuilt >= 0) {
    // Takes over the old address, file offset, name and flags; the sizes are replaced below.
    section = image.sections[rebuilt];
    oldRawSize = section.rawSize;
  } else {
    if (!RoomForSectionHeader(file, image)) {
      error = "the file has no room for another section header";
      return false;
    }
    memcpy(section.name, ".rsrc\0\0\0", 8);
    section.characteristics = kInitializedReadable;
    uint32_t imageEnd = 0;
    for (const PeSection& s : image.sections) {
      const uint32_t end = s.virtualAddress + (s.virtualSize != 0 ? s.virtualSize : s.rawSize);
      if (end > imageEnd) imageEnd = end;
    }
    // The first aligned address above the sections: when the highest ends at 0x92A0 and the
    // alignment is 0x1000, the new one starts at 0xA000.
    section.virtualAddress = AlignUp(imageEnd, image.sectionAlignment);
    // Counted from the end of the file, not of the last section, so data appended to the program
    // keeps its offset.
    section.rawOffset = AlignUp(static_cast<uint32_t>(file.size()), image.fileAlignment);
  }
  // The first change to the file; nothing after it returns false.
  if (rebuilt < 0) RenameOldResourceSection(file, image, rva);
  // The address must be settled by now, as the data entries contain it.
  const std::vector<uint8_t> bytes = BuildResourceSection(entries, section.virtualAddress);
  // The virtual size is exact and the raw size rounded up: 0x1234 bytes with a file alignment of
  // 0x200 take 0x1400 in the file.
  section.virtualSize = static_cast<uint32_t>(bytes.size());
  section.rawSize = AlignUp(section.virtualSize, image.fileAlignment);
  // For a rebuilt section this cuts the old tree off the end of the file; for a new one it fills
  // up to the aligned offset.
  file.resize(section.rawOffset, 0);
  file.insert(file.end(), bytes.begin(), bytes.end());
  file.resize(size_t(section.rawOffset) + section.rawSize, 0);
  WritePeSection(file, image, rebuilt >= 0 ? static_cast<size_t>(rebuilt) : image.sections.size(), section);
  // The total of initialized data changes by the difference: 0x3000 with 0x2000 replaced by 0x1400
  // becomes 0x2400. A section that shrinks comes out right too, as unsigned arithmetic wraps back.
  WriteLe32(file, image.initializedDataOffset,
            ReadLe32(file, image.initializedDataOffset) + section.rawSize - oldRawSize);
  SetPeDirectoryEntry(file, image, PeResourceDirectory, section.virtualAddress, section.virtualSize);
  return true;
}
