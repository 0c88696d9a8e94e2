// Writes Quz archives block by block: stored and caller-packed entries, folders, names in every form, times,
// comments and other sub-blocks, blocks of unknown types, volume sets, encryption of data and headers, and
// headers damaged on purpose. Used for test fixtures; the packer grows from it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "archive/archive_format.h"

// One time of the extended-times field. The modification time always starts from the entry's dosTime.
struct PackTime {
  bool present = false;
  uint32_t dosTime = 0;    // creation, access and archiving times only
  bool oddSecond = false;  // one second more than the DOS time can say
  int fractionBytes = 0;   // 0 to 3: how many high bytes of the remainder are stored
  uint32_t remainder = 0;  // 24-bit count of 100-ns units
};

enum class NameForm {
  Plain,           // name holds the 8-bit (OEM) name
  Utf8,            // name holds UTF-8 bytes; the Unicode flag is set
  CompressedWide,  // name is the 8-bit reference, wideName is encoded after a zero byte; the Unicode flag is set
};

// A file block or a sub-block with its packed data.
struct PackEntry {
  uint8_t blockType = FileBlock;  // FileBlock or SubBlock
  std::string name;
  NameForm nameForm = NameForm::Plain;
  std::u16string wideName;
  bool rawNameField = false;  // nameField is written as the name field, byte for byte
  std::string nameField;

  std::vector<uint8_t> data;  // the unpacked content; stored as it is unless rawPacked
  bool rawPacked = false;     // packed holds the packed bytes (a compressed stream, a part of a split entry)
  std::vector<uint8_t> packed;
  int64_t unpackedSize = -1;  // -1: the size of data
  bool crcGiven = false;      // else the CRC-32 of data
  uint32_t dataCrc = 0;
  uint8_t method = '0';
  uint8_t unpackVersion = 29;
  uint8_t hostSystem = 2;
  uint32_t attributes = 0x20;
  uint32_t dosTime = 0x5A6B6000;  // 2025-03-11 12:00:00
  uint16_t flags = 0;             // flags added to those the writer sets itself
  bool directory = false;         // all DirectoryBits and attribute 0x10
  bool largeSizes = false;
  std::vector<uint8_t> subBlockData;
  bool extendedTimes = false;
  PackTime times[4];  // modification, creation, access, archiving

  // Encryption of the data: AES-128 CBC, the data padded with zeros to whole 16-byte units.
  std::string password;
  bool hasSalt = false;
  uint8_t salt[8] = {};

  // Bytes after the last field; with CrcToLastField in flags they are not covered by the header CRC.
  std::vector<uint8_t> trailing;

  // Damage on request.
  bool badHeaderCrc = false;
  int blockSizeField = -1;        // written instead of the real header size when not -1
  bool packedSizeGiven = false;   // write packedSizeField instead of the size of the packed bytes
  uint64_t packedSizeField = 0;   // (the high half only with largeSizes)
  bool unpackedTopBit = false;    // with largeSizes: the unpacked size's top bit set, as no packer writes it
};

// A stored file of this content.
PackEntry FileEntry(const std::string& name, const std::string& content);

struct ArchiveOptions {
  uint16_t flags = 0;                // ArchiveFlags
  uint8_t headerCryptVersion = 0;    // written when flags has HasCryptVersion
  std::string headerPassword;        // with EncryptedHeaders: every later header is encrypted with it
  std::vector<uint8_t> oldComment;   // with OldComment: the embedded block after the 13 bytes
  bool badHeaderCrc = false;
};

class ArchiveWriter {
 public:
  // Bytes before the archive, as a module would be: the reader has to search for the marker.
  void AddPrefix(const std::vector<uint8_t>& module);
  // The marker and the archive header.
  void Begin(const ArchiveOptions& options = ArchiveOptions());
  void Add(const PackEntry& entry);
  void AddFile(const std::string& name, const std::string& content);
  void AddFolder(const std::string& name);
  // A "CMT" sub-block; with utf16 the text (UTF-8 here) is stored as UTF-16 little-endian.
  void AddComment(const std::string& text, bool utf16 = false);
  void AddSubBlock(const std::string& name, const std::vector<uint8_t>& data,
                   const std::vector<uint8_t>& subBlockData = {});
  // A block of another type; with HasAddedSize in flags the data follows the header.
  void AddOther(uint8_t type, uint16_t flags, const std::vector<uint8_t>& addedData = {});
  void End(uint16_t flags = 0, uint32_t archiveCrc = 0, uint16_t volumeIndex = 0);
  // A block's header taken whole from another archive (its data follows separately), encrypted when headers are.
  void AddHeader(const std::vector<uint8_t>& header) { AppendHeader(header); }
  // Bytes as they are, for layouts the other calls cannot make.
  void AddRaw(const std::vector<uint8_t>& raw);
  // Cuts the archive to its first size bytes.
  void Truncate(size_t size);
  bool Save(const std::string& path) const;

  // The header of an entry as Add writes it, before any header encryption.
  std::vector<uint8_t> EntryHeader(const PackEntry& entry, uint64_t packedSize) const;
  // The bytes a header of this size takes in the archive: salt and padding when headers are encrypted.
  size_t StoredHeaderSize(size_t headerSize) const;

  // Where the last block written starts.
  size_t lastBlockStart = 0;
  std::vector<uint8_t> bytes;

 private:
  // Appends a header (encrypted when headers are) followed by data that is never encrypted here.
  void AppendHeader(std::vector<uint8_t> header);

  ArchiveOptions options_;
  int headersWritten_ = 0;
};

// The packed bytes the writer stores for an entry (its data, encrypted when a password is given).
std::vector<uint8_t> PackedBytesOf(const PackEntry& entry);
// Splits an entry over volumes: part i carries partSizes[i] packed bytes (the last part takes the rest). Every
// part but the last continues in the next volume and carries the CRC-32 of its own packed bytes; every part but
// the first continues from the previous one. The parts hold their packed bytes as given, already encrypted.
std::vector<PackEntry> SplitEntry(const PackEntry& entry, const std::vector<size_t>& partSizes);
// The name of volume index (0 for the first) of the set named base: "base.partN.quz" with at least digits digits,
// or with old numbering "base.quz", "base.q00", "base.q01" ...
std::string VolumeName(const std::string& base, int index, bool newNumbering, int digits = 1);
// The volumes of a set of one entry split into parts of these packed sizes (the last part takes the rest), one
// part per volume after the entries `leading` in the first one; each volume ends with an end block that announces
// the next.
std::vector<ArchiveWriter> VolumeSetWriters(const PackEntry& entry, const std::vector<size_t>& partSizes,
                                            bool newNumbering, const std::vector<PackEntry>& leading = {});
// Writes a volume set of one entry split into parts of these packed sizes (the last part takes the rest), one
// part per volume, each volume ending with an end block that announces the next. basePath is the set's path
// without volume suffix ("dir/setup"). Returns the paths written, first volume first; empty on a write failure.
std::vector<std::string> WriteVolumeSet(const std::string& basePath, bool newNumbering, const PackEntry& entry,
                                        const std::vector<size_t>& partSizes);
// The compressed wide form of a name against its 8-bit reference (the bytes after the zero byte).
std::vector<uint8_t> EncodeWideName(const std::string& reference, const std::u16string& wide);
// UTF-16 to UTF-8, for names and comments given as wide text.
std::string Utf16ToUtf8(const std::u16string& text);
std::u16string Utf8ToUtf16(const std::string& text);
uint32_t Crc32Of(const void* data, size_t size);
// Eight unpredictable bytes for the key derivation of one header or file.
void FillSalt(uint8_t salt[8]);
