// The block structure of a Quz archive: the marker, the block heads, the decoded header records and their flags.
#pragma once

#include <stdint.h>

#include "platform/grow_array.h"
#include "platform/times.h"
#include "platform/wide_char.h"

// The module's own image must never contain the marker, or the search would find the module instead of the
// archive appended to it. So the marker exists only as seven separate values, each stored masked; MarkerByte
// unmasks one through a value the compiler cannot see, which keeps it from folding them into one constant.
constexpr int kMarkerSize = 7;
uint8_t MarkerByte(int index);
// True when the kMarkerSize bytes at data are the marker.
bool IsMarkerAt(const uint8_t* data);

enum BlockType : uint8_t {
  ArchiveHeadBlock = 0x73,
  FileBlock = 0x74,
  OldCommentBlock = 0x75,
  // Verification blocks: after one of them (or a sub-block named "AV") the rest of the volume is not extracted.
  SealBlockFirst = 0x76,
  SealBlockSecond = 0x79,
  SubBlock = 0x7A,
  EndArchiveBlock = 0x7B,
};

// Flags of the archive header.
enum ArchiveFlags : uint16_t {
  VolumeSet = 0x0001,
  OldComment = 0x0002,
  SolidArchive = 0x0008,
  NewVolumeNames = 0x0010,
  EncryptedHeaders = 0x0080,
  FirstVolume = 0x0100,
  HasCryptVersion = 0x0200,
};

// Flags of file blocks and sub-blocks.
enum EntryFlags : uint16_t {
  ContinuedFromPrevious = 0x0001,
  ContinuesInNext = 0x0002,
  Encrypted = 0x0004,
  CrcToLastField = 0x0008,
  SolidEntry = 0x0010,
  DirectoryBits = 0x00E0,
  LargeSizes = 0x0100,
  UnicodeName = 0x0200,
  HasSalt = 0x0400,
  OlderVersion = 0x0800,
  ExtendedTimes = 0x1000,
};

// Flags of the end-of-archive block.
enum EndFlags : uint16_t {
  MoreVolumes = 0x0001,
  HasArchiveCrc = 0x0002,
  ZeroTailAllowed = 0x0004,
  HasVolumeIndex = 0x0008,
};

// Blocks of any other type: addedSize bytes of data follow the header.
constexpr uint16_t HasAddedSize = 0x8000;

// Bit of a "CMT" sub-block's attributes.
constexpr uint32_t CommentIsUtf16 = 0x01;

// Header sizes: the common head, the archive header, the fixed part of a file block and its large-size form.
constexpr int kBlockHeadSize = 7;
constexpr int kArchiveHeadSize = 13;
constexpr int kEntryFixedSize = 32;
constexpr int kEntryLargeFixedSize = 40;
// Headers are encrypted from the first byte after a 13-byte archive header on (marker 7 + 13).
constexpr int kFirstEncryptedOffset = 20;
// An unpacked size of 0xFFFFFFFF without LargeSizes means "not given".
constexpr int64_t kUnknownUnpackedSize = 0x7FFFFFFF00000000LL;

// Sizes read from headers are never negative (a header with such a size is corrupt), but a sum of them can still
// pass the largest count: totals stop there instead of overflowing.
int64_t AddSizes(int64_t total, int64_t size);

// Name buffers hold 1024 characters or units, terminator included; at most this much of a name field is read.
constexpr int kNameCapacity = 1024;
constexpr int kMaxNameField = 4095;

struct BlockHead {
  uint16_t blockCrc = 0;
  uint8_t blockType = 0;
  uint16_t blockFlags = 0;
  uint16_t blockSize = 0;
};

struct ArchiveHead : BlockHead {
  ArchiveHead() {
    blockType = ArchiveHeadBlock;
    blockSize = kArchiveHeadSize;
  }
  uint16_t reserved16 = 0;
  uint32_t reserved32 = 0;
  uint8_t headerCryptVersion = 0;
};

// A file block or a sub-block, decoded. Names are in the OEM code page; nameW is empty unless the header
// carried a Unicode name.
struct EntryHead : BlockHead {
  int64_t packedSize = 0;
  int64_t unpackedSize = 0;
  uint8_t hostSystem = 0;
  uint32_t dataCrc = 0;
  uint32_t dosTime = 0;
  uint8_t unpackVersion = 0;
  uint8_t packingMethod = 0;
  uint16_t nameLength = 0;
  uint32_t attributes = 0;
  char name[kNameCapacity] = {};
  WideChar nameW[kNameCapacity] = {};
  // The stored name did not fit in name or nameW: the entry cannot be extracted under its own name.
  bool nameCut = false;
  GrowArray<uint8_t> subBlockData;
  uint8_t salt[8] = {};
  TimeStamp modTime{};
  TimeStamp createTime{};
  TimeStamp accessTime{};
  TimeStamp archiveTime{};

  bool HasFlag(uint16_t flag) const { return (blockFlags & flag) != 0; }
};

struct EndBlock : BlockHead {
  uint32_t archiveCrc = 0;
  uint16_t volumeIndex = 0;
};

// Decodes the compressed form of a wide name into output (capacity units, terminator included; always
// terminated). The reference is the name field itself, whose leading 8-bit name the codes copy from; reference
// bytes beyond referenceSize read as 0.
void DecodeWideName(const uint8_t* encoded, int encodedSize, const uint8_t* reference, int referenceSize,
                    WideChar* output, int capacity);
