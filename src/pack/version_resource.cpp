/*
 * Builds, reads and replaces a program's version resource, a tree of length-prefixed blocks
 * aligned to 4 bytes. Building nests BeginBlock and EndBlock around the values, and the lengths
 * are filled in once the contents are written. Reading goes the other way: ReadBlock checks one
 * block against its parent's end, and ForEachChild walks the blocks inside it.
 * DeriveNumericVersions fills the numbers from the texts and has to run before building if the two
 * are to agree, as BuildVersionResource takes both as they are.
 */
#include "pack/version_resource.h"

#include "pack/pe_image.h"

namespace {

constexpr uint32_t kFixedSignature = 0xFEEF04BDu;
constexpr uint32_t kFixedStructVersion = 0x00010000u;
constexpr uint32_t kFixedSize = 52;
constexpr uint32_t kFlagsMask = 0x3F;
constexpr uint32_t kOsWindowsNt = 0x00040004u;
constexpr uint32_t kTypeApplication = 1;
constexpr uint16_t kEnglishUs = 0x409;
constexpr uint16_t kUnicodeCodePage = 1200;
constexpr uint16_t kBinary = 0;
constexpr uint16_t kText = 1;

// Aligns to the start of the whole resource, not of the current block; as blocks start aligned,
// both come to the same.
void Pad4(std::vector<uint8_t>& out) { out.resize(AlignUp(static_cast<uint32_t>(out.size()), 4), 0); }

void PutText(std::vector<uint8_t>& out, const std::u16string& text) {
  for (char16_t unit : text) {
    out.push_back(static_cast<uint8_t>(unit));
    out.push_back(static_cast<uint8_t>(unit >> 8));
  }
  out.push_back(0);
  out.push_back(0);
}

std::u16string Wide(const char* ascii) { return std::u16string(ascii, ascii + std::char_traits<char>::length(ascii)); }

// Starts a block: its header, key and the padding after the key; EndBlock sets its length.
size_t BeginBlock(std::vector<uint8_t>& out, const char* key, uint16_t valueLength, uint16_t type) {
  Pad4(out);
  const size_t start = out.size();
  out.resize(start + 6, 0);
  WriteLe16(out, start + 2, valueLength);
  WriteLe16(out, start + 4, type);
  PutText(out, Wide(key));
  Pad4(out);
  return start;
}

// Must be called right after the block's last byte, children included, and before anything else is
// appended.
void EndBlock(std::vector<uint8_t>& out, size_t start) {
  WriteLe16(out, start, static_cast<uint16_t>(out.size() - start));
}

void PutFixedInfo(std::vector<uint8_t>& out, const VersionInfo& info) {
  // The order is the format's, and the 13 fields make up the 52 bytes of kFixedSize.
  // ParseVersionResource reads the versions back at bytes 8 to 23, the third to sixth field.
  const uint32_t fields[13] = {kFixedSignature,    kFixedStructVersion, info.fileVersion[0], info.fileVersion[1],
                               info.productVersion[0], info.productVersion[1], kFlagsMask, 0, kOsWindowsNt,
                               kTypeApplication, 0, 0, 0};
  for (uint32_t field : fields) {
    out.resize(out.size() + 4);
    WriteLe32(out, out.size() - 4, field);
  }
}

// One block of a version resource read back: where its value and children lie.
struct Block {
  std::u16string key;
  uint16_t type = 0;
  size_t valueAt = 0;
  size_t valueSize = 0;
  size_t childrenAt = 0;
  size_t end = 0;
};

// limit is the end of the enclosing block, so a child cannot reach past its parent. False means a
// header or key that does not fit; block may then be partly filled.
bool ReadBlock(const std::vector<uint8_t>& data, size_t at, size_t limit, Block& block) {
  if (at + 6 > limit) return false;
  const size_t length = ReadLe16(data, at);
  const size_t valueLength = ReadLe16(data, at + 2);
  block.type = ReadLe16(data, at + 4);
  block.end = at + length;
  // A length below the header's 6 bytes would also keep ForEachChild from moving forward.
  if (length < 6 || block.end > limit) return false;
  block.key.clear();
  size_t p = at + 6;
  for (;; p += 2) {
    if (p + 2 > block.end) return false;
    const char16_t unit = ReadLe16(data, p);
    if (unit == 0) break;
    block.key.push_back(unit);
  }
  block.valueAt = AlignUp(static_cast<uint32_t>(p + 2), 4);
  block.valueSize = block.type == kText ? valueLength * 2 : valueLength;
  // A value said to be longer than its block is cut at the block's end rather than refused. This
  // also covers a text length given in bytes, which the doubling above makes too large.
  if (block.valueAt + block.valueSize > block.end) block.valueSize = block.end > block.valueAt ? block.end - block.valueAt : 0;
  block.childrenAt = AlignUp(static_cast<uint32_t>(block.valueAt + block.valueSize), 4);
  return true;
}

// Calls each(child) for the blocks inside parent; false when one is damaged.
template <typename Each>
bool ForEachChild(const std::vector<uint8_t>& data, const Block& parent, Each each) {
  // Fewer than 6 bytes at the end cannot hold a header and are passed over as padding. A
  // childrenAt beyond the end means no children.
  for (size_t at = parent.childrenAt; at + 6 <= parent.end;) {
    Block child;
    if (!ReadBlock(data, at, parent.end, child) || !each(child)) return false;
    at = AlignUp(static_cast<uint32_t>(child.end), 4);
  }
  return true;
}

// Meant for keys, which are plain ASCII; any other unit becomes a question mark.
std::string Narrow(const std::u16string& text) {
  std::string narrow;
  for (char16_t unit : text) narrow.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
  return narrow;
}

// Returns the first text under exactly this key. The pointer goes into info.texts and lasts only
// until that list changes.
const std::u16string* TextOf(const VersionInfo& info, const char* key) {
  for (const auto& [name, text] : info.texts) {
    if (name == key) return &text;
  }
  return nullptr;
}

}  // namespace

const std::vector<const char*>& VersionKeys() {
  static const std::vector<const char*> keys = {"ProductName",     "ProductVersion", "FileVersion",
                                                "CompanyName",     "FileDescription", "LegalCopyright"};
  return keys;
}

const char* VersionKeyNamed(const std::string& text) {
  for (const char* key : VersionKeys()) {
    const std::string name = key;
    if (name.size() != text.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i) {
      // Setting bit 0x20 folds letter case, which is exact here because the keys consist of
      // letters only.
      same = (name[i] | 0x20) == (text[i] | 0x20);
    }
    if (same) return key;
  }
  return nullptr;
}

bool NumericVersion(const std::u16string& text, uint32_t version[2]) {
  uint32_t parts[4] = {0, 0, 0, 0};
  size_t at = 0;
  for (int part = 0; part < 4 && at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++part) {
    uint32_t value = 0;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
      value = value * 10 + (text[at] - u'0');
      // Checked after each digit, so value cannot overflow however long the number is. version is
      // left untouched on this return.
      if (value > 0xFFFF) return false;
    }
    parts[part] = value;
    // A dot counts only with a digit after it, so "1.x" stops at 1. "2.3.1" ends as 0x00020003 and
    // 0x00010000.
    if (at + 1 < text.size() && text[at] == u'.' && text[at + 1] >= u'0' && text[at + 1] <= u'9') {
      ++at;
    } else {
      break;
    }
  }
  version[0] = parts[0] << 16 | parts[1];
  version[1] = parts[2] << 16 | parts[3];
  return true;
}

bool DeriveNumericVersions(VersionInfo& info, std::string& error) {
  const std::u16string* file = TextOf(info, "FileVersion");
  const std::u16string* product = TextOf(info, "ProductVersion");
  if (file != nullptr && !NumericVersion(*file, info.fileVersion)) {
    error = "FileVersion: a version number is at most 65535";
    return false;
  }
  if (product != nullptr && !NumericVersion(*product, info.productVersion)) {
    error = "ProductVersion: a version number is at most 65535";
    return false;
  }
  // A text that is given but starts with no digit still counts as given: its zeros stay and are
  // not replaced by the other version. With neither text, the numbers remain as they were.
  if (file == nullptr && product != nullptr) {
    info.fileVersion[0] = info.productVersion[0];
    info.fileVersion[1] = info.productVersion[1];
  }
  if (product == nullptr && file != nullptr) {
    info.productVersion[0] = info.fileVersion[0];
    info.productVersion[1] = info.fileVersion[1];
  }
  return true;
}

std::vector<uint8_t> BuildVersionResource(const VersionInfo& info) {
  std::vector<uint8_t> out;
  const size_t root = BeginBlock(out, "VS_VERSION_INFO", kFixedSize, kBinary);
  PutFixedInfo(out, info);
  const size_t stringInfo = BeginBlock(out, "StringFileInfo", 0, kText);
  // The key spells language and code page in hex: 0409 is kEnglishUs, 04B0 is 1200. The
  // translation written below has to name the same pair.
  const size_t table = BeginBlock(out, "040904B0", 0, kText);
  for (const auto& [key, text] : info.texts) {
    const size_t entry = BeginBlock(out, key.c_str(), static_cast<uint16_t>(text.size() + 1), kText);
    PutText(out, text);
    EndBlock(out, entry);
  }
  EndBlock(out, table);
  EndBlock(out, stringInfo);
  const size_t varInfo = BeginBlock(out, "VarFileInfo", 0, kText);
  const size_t translation = BeginBlock(out, "Translation", 4, kBinary);
  out.resize(out.size() + 4);
  // The language is the low half, so it comes first in the bytes: 09 04 B0 04.
  WriteLe32(out, out.size() - 4, uint32_t(kUnicodeCodePage) << 16 | kEnglishUs);
  EndBlock(out, translation);
  EndBlock(out, varInfo);
  EndBlock(out, root);
  return out;
}

bool ParseVersionResource(const std::vector<uint8_t>& data, VersionInfo& info) {
  info = VersionInfo();
  Block root;
  // The size test comes before the signature is read, and it keeps the reads below inside the
  // value.
  if (!ReadBlock(data, 0, data.size(), root) || root.key != u"VS_VERSION_INFO" || root.valueSize < kFixedSize ||
      ReadLe32(data, root.valueAt) != kFixedSignature) {
    return false;
  }
  info.fileVersion[0] = ReadLe32(data, root.valueAt + 8);
  info.fileVersion[1] = ReadLe32(data, root.valueAt + 12);
  info.productVersion[0] = ReadLe32(data, root.valueAt + 16);
  info.productVersion[1] = ReadLe32(data, root.valueAt + 20);
  return ForEachChild(data, root, [&](const Block& part) {
    // Other parts, such as the translation, are skipped and do not count as damage.
    if (part.key != u"StringFileInfo") return true;
    return ForEachChild(data, part, [&](const Block& table) {
      // The texts of all string tables go into one list, so a resource with several languages can
      // give the same key more than once. When a later block is damaged, those read before it stay
      // in info.
      return ForEachChild(data, table, [&](const Block& entry) {
        std::u16string text;
        for (size_t at = entry.valueAt; at + 2 <= entry.valueAt + entry.valueSize; at += 2) {
          const char16_t unit = ReadLe16(data, at);
          if (unit == 0) break;
          text.push_back(unit);
        }
        info.texts.emplace_back(Narrow(entry.key), text);
        return true;
      });
    });
  });
}

void ReplaceVersionResource(std::vector<ResourceEntry>& entries, const VersionInfo& info) {
  ResourceEntry version;
  version.type.id = ResourceVersion;
  version.name.id = 1;
  version.language = kEnglishUs;
  // Walking backwards, an erase moves only entries already looked at. Each match overwrites
  // version, so the first entry's name and language are the ones kept, and its data is replaced
  // after the loop.
  for (size_t i = entries.size(); i-- > 0;) {
    if (!entries[i].type.text.empty() || entries[i].type.id != ResourceVersion) continue;
    version = entries[i];  // the first one, once the walk back is done
    entries.erase(entries.begin() + i);
  }
  version.data = BuildVersionResource(info);
  entries.push_back(std::move(version));
}
