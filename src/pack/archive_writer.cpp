/*
 * Builds an archive in memory, block by block, and saves it in one go. Each block's header is laid
 * out between StartHead and FinishHead, which leaves the CRC and size open and then fills them in;
 * AppendHeader encrypts it if asked and adds it to the byte buffer, and the block's data follows
 * directly. Begin has to come first, since it stores the options that decide whether later headers
 * are encrypted, and End closes the archive. Files, folders, comments and sub-blocks become a
 * PackEntry that goes through Add, while volume sets cut one entry's packed bytes into parts and
 * give each part a writer of its own.
 */
#include "pack/archive_writer.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <random>

#include "crypt/crc32.h"
#include "pack/aes_encryptor.h"

namespace {

// The host-system value of entries whose attributes are Unix modes.
constexpr uint8_t kUnixHostSystem = 3;

void Put8(std::vector<uint8_t>& out, uint32_t value) { out.push_back(static_cast<uint8_t>(value)); }
// Low byte first, whatever the host's byte order; Put8 drops the higher bits, so 0x1234 becomes 34
// 12.
void Put16(std::vector<uint8_t>& out, uint32_t value) {
  Put8(out, value);
  Put8(out, value >> 8);
}
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value);
  Put16(out, value >> 16);
}
void PutBytes(std::vector<uint8_t>& out, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  out.insert(out.end(), p, p + size);
}

// The common head with the CRC and size still open; FinishHead fills them in.
std::vector<uint8_t> StartHead(uint8_t type, uint16_t flags) {
  // Seven bytes: CRC at 0, type at 2, flags at 3, size at 5. FinishHead relies on these offsets.
  std::vector<uint8_t> header;
  Put16(header, 0);
  Put8(header, type);
  Put16(header, flags);
  Put16(header, 0);
  return header;
}

// crcEnd: the header bytes the CRC covers; blockSize: the value of the size field.
void FinishHead(std::vector<uint8_t>& header, size_t crcEnd, size_t blockSize, bool badCrc) {
  // The size must be in place before the CRC is taken, because the CRC runs from byte 2 and so
  // covers it. Just the low 16 bits of the CRC-32 are kept.
  header[5] = static_cast<uint8_t>(blockSize);
  header[6] = static_cast<uint8_t>(blockSize >> 8);
  uint32_t crc = Crc32Of(header.data() + 2, crcEnd - 2);
  // Flipping bits of the low half guarantees a mismatch, whatever the true CRC is.
  if (badCrc) crc ^= 0x5555;
  header[0] = static_cast<uint8_t>(crc);
  header[1] = static_cast<uint8_t>(crc >> 8);
}

// Zero is returned just when no unit lies above 0xFF, because units below 0x100 have a code of
// their own in EncodeWideName and gain nothing from a shared high byte. Three Latin letters and
// one Cyrillic one (0x04xx) give 4, not 0. Among equal counts the lowest high byte wins.
uint8_t MostCommonHighByte(const std::u16string& wide) {
  int counts[256] = {};
  for (char16_t unit : wide) ++counts[unit >> 8];
  int best = 0;
  for (int high = 1; high < 256; ++high) {
    if (counts[high] > counts[best] || (best == 0 && counts[high] > 0)) best = high;
  }
  return static_cast<uint8_t>(best);
}

}  // namespace

void FillSalt(uint8_t salt[8]) {
  // A fresh salt per header and per file, so that no two keys are derived alike.
  std::random_device source;
  // The random source yields 32 bits a call, so two calls fill the eight bytes.
  for (int i = 0; i < 8; i += 4) {
    const uint32_t value = source();
    memcpy(salt + i, &value, 4);
  }
}

uint32_t Crc32Of(const void* data, size_t size) {
  // The usual CRC-32 convention: start with all bits set and invert the end result.
  return ~Crc32Update(0xFFFFFFFF, data, static_cast<uint32_t>(size));
}

std::string Utf16ToUtf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // A surrogate pair becomes one code point, and the extra step of i consumes its second half:
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A surrogate without its partner skips
      // this and is written as a three-byte sequence.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const uint8_t b = static_cast<uint8_t>(text[i]);
    // The lead byte tells how many bytes follow; a continuation byte found here (0x80 to 0xBF)
    // counts as a single unit of its own value. The mask then keeps the lead's payload: 0x1F, 0x0F
    // or 0x07 for one, two or three more bytes.
    int extra = b < 0x80 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    uint32_t c = extra == 0 ? b : b & (0x3F >> extra);
    ++i;
    // The bound on i ends a sequence cut off by the end of the text, which then yields the bits
    // gathered so far.
    for (int k = 0; k < extra && i < text.size(); ++k, ++i) c = (c << 6) | (static_cast<uint8_t>(text[i]) & 0x3F);
    if (c >= 0x10000) {
      // 0x1F600 gives D83D DE00. The low half can be masked from c itself, since 0x10000 has none
      // of the low ten bits set.
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

// Output is the shared high byte, then groups of one flag byte and the operands of up to four
// codes. Reference "abc" with the same wide text gives 00 C0 01: high byte 0, code 3 in the top
// two bits, and a run of 3 stored as 1.
std::vector<uint8_t> EncodeWideName(const std::string& reference, const std::u16string& wide) {
  const uint8_t high = MostCommonHighByte(wide);
  std::vector<uint8_t> out;
  out.push_back(high);
  size_t flagPos = 0;
  // A full group to begin with, so that the first code opens a flag byte.
  int slot = 4;
  auto code = [&](unsigned kind) {
    if (slot == 4) {
      // The position is kept as an index because the vector may move its storage as operands are
      // added.
      flagPos = out.size();
      out.push_back(0);
      slot = 0;
    }
    out[flagPos] = static_cast<uint8_t>(out[flagPos] | (kind << (6 - 2 * slot)));
    ++slot;
  };
  // Past the reference's end -1 matches no unit, so runs stop there.
  auto ref = [&](size_t i) -> int { return i < reference.size() ? static_cast<uint8_t>(reference[i]) : -1; };

  for (size_t i = 0; i < wide.size();) {
    // Runs that repeat the reference, as they are or with a constant shift under the high byte.
    size_t run = 0;
    while (i + run < wide.size() && run < 129 && ref(i + run) == wide[i + run]) ++run;
    // The count byte holds run - 2 in seven bits, hence runs of 2 to 129; a single match is
    // written as a plain unit below.
    if (run >= 2) {
      code(3);
      out.push_back(static_cast<uint8_t>(run - 2));
      i += run;
      continue;
    }
    if (high != 0 && (wide[i] >> 8) == high && ref(i) >= 0) {
      // The shift wraps modulo 256. Reference bytes E0 E1 against 0430 0431 give 0x30 - 0xE0 =
      // 0x50 for both, so the pair is stored as 80 50: the top bit marks a shifted run, the rest
      // is the count 2 - 2.
      const uint8_t correction = static_cast<uint8_t>((wide[i] & 0xFF) - ref(i));
      run = 0;
      while (i + run < wide.size() && run < 129 && (wide[i + run] >> 8) == high && ref(i + run) >= 0 &&
             static_cast<uint8_t>(ref(i + run) + correction) == (wide[i + run] & 0xFF)) {
        ++run;
      }
      if (run >= 2) {
        code(3);
        out.push_back(static_cast<uint8_t>(0x80 | (run - 2)));
        out.push_back(correction);
        i += run;
        continue;
      }
    }
    // No run starts here, so one unit is written in the shortest form: code 0 for a low byte with
    // high byte zero, code 1 for a low byte under the shared high byte, code 2 for both bytes.
    const char16_t unit = wide[i++];
    if (unit < 0x100) {
      code(0);
      out.push_back(static_cast<uint8_t>(unit));
    } else if ((unit >> 8) == high) {
      code(1);
      out.push_back(static_cast<uint8_t>(unit));
    } else {
      code(2);
      out.push_back(static_cast<uint8_t>(unit));
      out.push_back(static_cast<uint8_t>(unit >> 8));
    }
  }
  return out;
}

std::vector<uint8_t> PackedBytesOf(const PackEntry& entry) {
  // Given bytes are passed on untouched, even if a password is set.
  if (entry.rawPacked) return entry.packed;
  std::vector<uint8_t> packed = entry.data;
  if (!entry.password.empty()) {
    // CBC works on whole 16-byte units, so 21 bytes grow to 32. The header's unpacked size still
    // says 21, which marks where the padding starts.
    packed.resize((packed.size() + 15) & ~static_cast<size_t>(15), 0);
    AesCbcEncryptor encryptor;
    encryptor.SetPassword(entry.password.c_str(), entry.hasSalt ? entry.salt : nullptr, entry.unpackVersion >= 36);
    encryptor.EncryptBlocks(packed.data(), packed.size());
  }
  return packed;
}

std::vector<PackEntry> SplitEntry(const PackEntry& entry, const std::vector<size_t>& partSizes) {
  // Packing and encrypting come before the cut, so the cipher chain runs on across the parts and a
  // part need not be a multiple of 16 bytes.
  const std::vector<uint8_t> packed = PackedBytesOf(entry);
  // Size and CRC are taken now, because the parts lose their data and could not derive them later.
  // Each part states the whole entry's unpacked size.
  const int64_t unpacked = entry.unpackedSize >= 0 ? entry.unpackedSize : static_cast<int64_t>(entry.data.size());
  const uint32_t wholeCrc = entry.crcGiven ? entry.dataCrc : Crc32Of(entry.data.data(), entry.data.size());
  std::vector<PackEntry> parts;
  size_t offset = 0;
  const size_t count = partSizes.size() + 1;
  for (size_t i = 0; i < count; ++i) {
    size_t size = i + 1 < count ? partSizes[i] : packed.size() - offset;
    // Sizes beyond what is left are cut down: 100 packed bytes with parts of 80 and 50 give 80, 20
    // and an empty last part.
    if (offset + size > packed.size()) size = packed.size() - offset;
    PackEntry part = entry;
    part.rawPacked = true;
    part.packed.assign(packed.begin() + static_cast<ptrdiff_t>(offset),
                       packed.begin() + static_cast<ptrdiff_t>(offset + size));
    part.data.clear();
    // Without its password a part is not treated as needing encryption, so EntryHeader would no
    // longer set the Encrypted flag; it is set by hand instead.
    part.password.clear();
    if (!entry.password.empty()) part.flags |= Encrypted;
    if (i > 0) part.flags |= ContinuedFromPrevious;
    part.unpackedSize = unpacked;
    part.crcGiven = true;
    if (i + 1 < count) {
      part.flags |= ContinuesInNext;
      part.dataCrc = Crc32Of(part.packed.data(), part.packed.size());
    } else {
      part.dataCrc = wholeCrc;
    }
    offset += size;
    parts.push_back(std::move(part));
  }
  return parts;
}

std::string VolumeName(const std::string& base, int index, bool newNumbering, int digits) {
  char number[32];
  if (newNumbering) {
    // The number starts at 1 and is padded with zeros: index 4 with two digits gives
    // ".part05.quz".
    snprintf(number, sizeof number, ".part%0*d.quz", digits, index + 1);
    return base + number;
  }
  if (index == 0) return base + ".quz";
  // After 100 volumes the letter moves on: index 1 is ".q00", 100 is ".q99" and 101 is ".r00".
  snprintf(number, sizeof number, ".%c%02d", 'q' + (index - 1) / 100, (index - 1) % 100);
  return base + number;
}

std::vector<ArchiveWriter> VolumeSetWriters(const PackEntry& entry, const std::vector<size_t>& partSizes,
                                            bool newNumbering, const std::vector<PackEntry>& leading) {
  const std::vector<PackEntry> parts = SplitEntry(entry, partSizes);
  std::vector<ArchiveWriter> volumes(parts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    ArchiveOptions options;
    // FirstVolume goes to the first volume alone, while the numbering style is repeated in each
    // one.
    options.flags = static_cast<uint16_t>(VolumeSet | (i == 0 ? FirstVolume : 0) | (newNumbering ? NewVolumeNames : 0));
    ArchiveWriter& writer = volumes[i];
    writer.Begin(options);
    if (i == 0) {
      for (const PackEntry& before : leading) writer.Add(before);
    }
    writer.Add(parts[i]);
    writer.End(i + 1 < parts.size() ? MoreVolumes : 0);
  }
  return volumes;
}

std::vector<std::string> WriteVolumeSet(const std::string& basePath, bool newNumbering, const PackEntry& entry,
                                        const std::vector<size_t>& partSizes) {
  const std::vector<ArchiveWriter> volumes = VolumeSetWriters(entry, partSizes, newNumbering);
  std::vector<std::string> paths;
  for (size_t i = 0; i < volumes.size(); ++i) {
    paths.push_back(VolumeName(basePath, static_cast<int>(i), newNumbering));
    // An empty result stands for failure; volumes saved before it stay on disk.
    if (!volumes[i].Save(paths.back())) return {};
  }
  return paths;
}

// Plain appending, so it has to be called before Begin to end up in front of the marker.
void ArchiveWriter::AddPrefix(const std::vector<uint8_t>& module) { PutBytes(bytes, module.data(), module.size()); }

void ArchiveWriter::Begin(const ArchiveOptions& options) {
  options_ = options;
  headersWritten_ = 0;
  for (int i = 0; i < kMarkerSize; ++i) bytes.push_back(MarkerByte(i));
  lastBlockStart = bytes.size();
  // This header goes straight to the buffer rather than through AppendHeader, so it stays readable
  // even with EncryptedHeaders; its flags are what announce the encryption of the later ones.
  std::vector<uint8_t> header = StartHead(ArchiveHeadBlock, options.flags);
  Put16(header, 0);
  Put32(header, 0);
  const bool oldComment = (options.flags & OldComment) != 0;
  if ((options.flags & HasCryptVersion) != 0 && !oldComment) Put8(header, options.headerCryptVersion);
  // An old embedded comment counts towards the header's size but not its CRC, so the CRC's end is
  // noted before the comment is added.
  const size_t crcEnd = header.size();
  if (oldComment) PutBytes(header, options.oldComment.data(), options.oldComment.size());
  FinishHead(header, crcEnd, header.size(), options.badHeaderCrc);
  PutBytes(bytes, header.data(), header.size());
}

void ArchiveWriter::AppendHeader(std::vector<uint8_t> header) {
  // With encrypted headers this is the position of the salt, not of the header itself.
  lastBlockStart = bytes.size();
  ++headersWritten_;
  if ((options_.flags & EncryptedHeaders) == 0 || options_.headerPassword.empty()) {
    PutBytes(bytes, header.data(), header.size());
    return;
  }
  // Each header has a salt of its own, as the reader expects to derive a key per header.
  uint8_t salt[8];
  FillSalt(salt);
  // The header's own size field and CRC were filled in before this padding, so they describe the
  // real header: one of 7 bytes still says 7 but takes 16, plus the 8 of the salt.
  size_t padded = (header.size() + 15) & ~static_cast<size_t>(15);
  if (padded == 0) padded = 16;
  header.resize(padded, 0);
  AesCbcEncryptor encryptor;
  encryptor.SetPassword(options_.headerPassword.c_str(), salt, options_.headerCryptVersion >= 36);
  encryptor.EncryptBlocks(header.data(), header.size());
  PutBytes(bytes, salt, sizeof salt);
  PutBytes(bytes, header.data(), header.size());
}

void ArchiveWriter::Add(const PackEntry& entry) {
  // The packed bytes come first because the header has to state their size, padding included.
  const std::vector<uint8_t> packed = PackedBytesOf(entry);
  const uint64_t packedSize = entry.packedSizeGiven ? entry.packedSizeField : packed.size();
  AppendHeader(EntryHeader(entry, packedSize));
  PutBytes(bytes, packed.data(), packed.size());
}

size_t ArchiveWriter::StoredHeaderSize(size_t headerSize) const {
  if ((options_.flags & EncryptedHeaders) == 0 || options_.headerPassword.empty()) return headerSize;
  // Must follow the same rule as AppendHeader: a 45-byte header takes 8 + 48 = 56 bytes.
  return 8 + std::max<size_t>(16, (headerSize + 15) & ~static_cast<size_t>(15));
}

std::vector<uint8_t> ArchiveWriter::EntryHeader(const PackEntry& entry, uint64_t packedSize) const {
  uint64_t unpackedSize = entry.unpackedSize >= 0 ? static_cast<uint64_t>(entry.unpackedSize) : entry.data.size();
  if (entry.unpackedTopBit) unpackedSize |= uint64_t{1} << 63;
  const uint32_t dataCrc = entry.crcGiven ? entry.dataCrc : Crc32Of(entry.data.data(), entry.data.size());
  std::string field;
  uint16_t flags = entry.flags;
  // A raw name field sets no flag here, so the caller puts UnicodeName into the entry's flags
  // where it is wanted.
  if (entry.rawNameField) {
    field = entry.nameField;
  } else if (entry.nameForm == NameForm::CompressedWide) {
    const std::vector<uint8_t> encoded = EncodeWideName(entry.name, entry.wideName);
    field = entry.name;
    // Both Unicode forms share one flag; the zero byte after the reference is what sets this form
    // apart from plain UTF-8.
    field += '\0';
    field.append(encoded.begin(), encoded.end());
    flags |= UnicodeName;
  } else {
    field = entry.name;
    if (entry.nameForm == NameForm::Utf8) flags |= UnicodeName;
  }
  // The flags must be complete before StartHead writes them, and each one announces an optional
  // field or property the header below has to match.
  if (!entry.password.empty()) flags |= Encrypted;
  if (entry.directory) flags |= DirectoryBits;
  if (entry.largeSizes) flags |= LargeSizes;
  if (entry.hasSalt) flags |= HasSalt;
  if (entry.extendedTimes) flags |= ExtendedTimes;

  std::vector<uint8_t> header = StartHead(entry.blockType, flags);
  Put32(header, static_cast<uint32_t>(packedSize));
  Put32(header, static_cast<uint32_t>(unpackedSize));
  Put8(header, entry.hostSystem);
  Put32(header, dataCrc);
  Put32(header, entry.dosTime);
  Put8(header, entry.unpackVersion);
  Put8(header, entry.method);
  Put16(header, static_cast<uint32_t>(field.size()));
  // The folder bit belongs to the attributes of Windows hosts; on a Unix host the same bit is group write.
  const bool addFolderBit = entry.directory && entry.hostSystem != kUnixHostSystem;
  Put32(header, addFolderBit ? (entry.attributes | 0x10) : entry.attributes);
  // The upper halves of the sizes stand here, after the attributes and before the name. Without
  // largeSizes they are dropped, and unpackedTopBit has no effect.
  if (entry.largeSizes) {
    Put32(header, static_cast<uint32_t>(packedSize >> 32));
    Put32(header, static_cast<uint32_t>(unpackedSize >> 32));
  }
  PutBytes(header, field.data(), field.size());
  PutBytes(header, entry.subBlockData.data(), entry.subBlockData.size());
  if (entry.hasSalt) PutBytes(header, entry.salt, sizeof entry.salt);
  if (entry.extendedTimes) {
    uint32_t groups = 0;
    for (int k = 0; k < 4; ++k) {
      const PackTime& time = entry.times[k];
      if (!time.present) continue;
      // Four bits per time, modification in the top group: 8 for present, 4 for the odd second,
      // and the count of fraction bytes. A modification time with all of these and three bytes
      // gives 0xF000; a bare creation time adds 0x0800.
      const uint32_t group = 8u | (time.oddSecond ? 4u : 0u) | static_cast<uint32_t>(time.fractionBytes & 3);
      groups |= group << ((3 - k) * 4);
    }
    Put16(header, groups);
    for (int k = 0; k < 4; ++k) {
      const PackTime& time = entry.times[k];
      if (!time.present) continue;
      // The modification time has its DOS time in the fixed part of the header already.
      if (k != 0) Put32(header, time.dosTime);
      const int count = time.fractionBytes & 3;
      // The highest bytes of the 24-bit remainder are kept, the lower of them first: 0x123456 with
      // a count of 2 is written as 34 12.
      for (int j = 0; j < count; ++j) Put8(header, time.remainder >> ((j + 3 - count) * 8));
    }
  }
  // Trailing bytes always count towards the block size; the flag just takes them out of the CRC.
  const size_t crcEnd = (flags & CrcToLastField) != 0 ? header.size() : header.size() + entry.trailing.size();
  PutBytes(header, entry.trailing.data(), entry.trailing.size());
  const size_t blockSize = entry.blockSizeField >= 0 ? static_cast<size_t>(entry.blockSizeField) : header.size();
  FinishHead(header, crcEnd, blockSize, entry.badHeaderCrc);
  return header;
}


PackEntry FileEntry(const std::string& name, const std::string& content) {
  PackEntry entry;
  entry.name = name;
  entry.data.assign(content.begin(), content.end());
  return entry;
}

void ArchiveWriter::AddFile(const std::string& name, const std::string& content) { Add(FileEntry(name, content)); }

void ArchiveWriter::AddFolder(const std::string& name) {
  PackEntry entry;
  entry.name = name;
  entry.directory = true;
  entry.attributes = 0x10;
  Add(entry);
}

void ArchiveWriter::AddComment(const std::string& text, bool utf16) {
  std::vector<uint8_t> data;
  if (utf16) {
    // Two bytes per unit, low byte first, so the entry's unpacked size is counted in bytes and not
    // in characters.
    for (char16_t unit : Utf8ToUtf16(text)) Put16(data, unit);
  } else {
    data.assign(text.begin(), text.end());
  }
  PackEntry entry;
  entry.blockType = SubBlock;
  entry.name = "CMT";
  entry.data = data;
  // For a comment this field tells the encoding, so the file default of 0x20 has to be replaced.
  entry.attributes = utf16 ? CommentIsUtf16 : 0;
  Add(entry);
}

void ArchiveWriter::AddSubBlock(const std::string& name, const std::vector<uint8_t>& data,
                                const std::vector<uint8_t>& subBlockData) {
  PackEntry entry;
  entry.blockType = SubBlock;
  entry.name = name;
  entry.data = data;
  entry.attributes = 0;
  // These bytes become part of the header, after the name, whereas data follows the header as the
  // block's packed content.
  entry.subBlockData = subBlockData;
  Add(entry);
}

void ArchiveWriter::AddOther(uint8_t type, uint16_t flags, const std::vector<uint8_t>& addedData) {
  std::vector<uint8_t> header = StartHead(type, flags);
  // The size is part of the header and must precede FinishHead. Without the flag, addedData is
  // ignored altogether.
  if ((flags & HasAddedSize) != 0) Put32(header, static_cast<uint32_t>(addedData.size()));
  FinishHead(header, header.size(), header.size(), false);
  AppendHeader(std::move(header));
  if ((flags & HasAddedSize) != 0) PutBytes(bytes, addedData.data(), addedData.size());
}

void ArchiveWriter::End(uint16_t flags, uint32_t archiveCrc, uint16_t volumeIndex) {
  std::vector<uint8_t> header = StartHead(EndArchiveBlock, flags);
  // The CRC goes before the volume index when both are present. Both values come from the caller;
  // nothing is computed here.
  if ((flags & HasArchiveCrc) != 0) Put32(header, archiveCrc);
  if ((flags & HasVolumeIndex) != 0) Put16(header, volumeIndex);
  FinishHead(header, header.size(), header.size(), false);
  AppendHeader(std::move(header));
}

void ArchiveWriter::AddRaw(const std::vector<uint8_t>& raw) {
  // Also moves when the bytes are just the data of a header added before, so read it before adding
  // them if the header's start is needed.
  lastBlockStart = bytes.size();
  PutBytes(bytes, raw.data(), raw.size());
}

void ArchiveWriter::Truncate(size_t size) {
  // A size past the end changes nothing, so the archive is not lengthened with zeros.
  if (size < bytes.size()) bytes.resize(size);
}

bool ArchiveWriter::Save(const std::string& path) const {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Closing comes first in the test so that the file is closed even after a failed write; a
  // failing close counts as failure too, since buffered bytes may reach the disk only then.
  return fclose(file) == 0 && written;
}
