#include "archive/archive_reader.h"

#include <string.h>

#include <algorithm>

#include "platform/charset.h"
#include "platform/error_reporter.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/run_state.h"
#include "platform/ui_calls.h"
#include "platform/wait_hook.h"

namespace {

// Headers above this crypt version use a scheme this module does not read.
constexpr int kNewestHeaderCrypt = 36;

}  // namespace

bool ArchiveReader::SideTrip() const { return scanningComment_ || !reportErrors; }

void ArchiveReader::ReportCorruptHeader(const char* name) {
  if (!SideTrip()) LogError(LoadText(MsgHeaderCorrupt), name);
}

ArchiveReader::ArchiveReader(ReaderOptions* callerOptions)
    : options(callerOptions != nullptr ? callerOptions : &ownOptions) {
  shareWrite = options->shareWrite;
}

ArchiveReader::~ArchiveReader() {
  fileHead.subBlockData.Release();
  subHead.subBlockData.Release();
}

bool ArchiveReader::OpenAndIdentify(const char* name, const WideChar* wideName) {
  if (!OpenOrReport(name, wideName)) return false;
  if (!Identify(false)) {
    LogError("%s", LoadText(MsgNotAnArchive));
    Close();
    return false;
  }
  return true;
}

bool ArchiveReader::IdentifyOrStop(bool tolerate) {
  if (!Identify(tolerate)) {
    LogError("%s", LoadText(MsgNotAnArchive));
    errorReporter.Stop(ExitCode::Fatal);
  }
  return true;
}

bool ArchiveReader::Identify(bool tolerate) {
  encryptedHeaders = false;
  if (Read(markerBytes, kMarkerSize) != kMarkerSize) return false;
  moduleSize = 0;
  if (!IsMarkerAt(markerBytes)) {
    // The window is read in chunks that overlap by the marker's length less one, which finds the same first
    // marker as one read of the whole window while touching only a chunk's worth of memory: a module starts
    // faster when it does not fault in half a megabyte to find its archive.
    GrowArray<uint8_t> chunk(kMarkerSearchChunk);
    uint8_t marker[kMarkerSize];
    for (int i = 0; i < kMarkerSize; ++i) marker[i] = MarkerByte(i);
    uint8_t* const bytes = chunk.Data();
    int64_t chunkStart = Tell();
    int32_t kept = 0;
    int32_t windowLeft = kMarkerSearchWindow;
    bool found = false;
    while (!found && windowLeft > 0) {
      const int32_t wanted = kMarkerSearchChunk - kept < windowLeft ? kMarkerSearchChunk - kept : windowLeft;
      const int32_t got = Read(bytes + kept, wanted);
      if (got <= 0) break;
      windowLeft -= got;
      const int32_t held = kept + got;
      // The module's own bytes are skipped by the C library's search for the marker's first byte.
      const uint8_t* const last = bytes + held - kMarkerSize;
      for (const uint8_t* at = bytes; at <= last; ++at) {
        at = static_cast<const uint8_t*>(memchr(at, marker[0], static_cast<size_t>(last - at + 1)));
        if (at == nullptr) break;
        if (memcmp(at, marker, kMarkerSize) == 0) {
          moduleSize = static_cast<uint32_t>(chunkStart + (at - bytes));
          found = true;
          break;
        }
      }
      if (got < wanted) break;
      kept = held < kMarkerSize - 1 ? held : kMarkerSize - 1;
      memmove(bytes, bytes + held - kept, static_cast<size_t>(kept));
      chunkStart += held - kept;
    }
    if (!found) return false;
    Seek(moduleSize, SeekFromStart);
    Read(markerBytes, kMarkerSize);
  }

  // A reader moved to the next volume must not keep the previous volume's header when this one has none.
  archiveHead = ArchiveHead();
  if (ReadBlock() == 0) return false;
  SkipBlock();
  if (computedCrc != archiveHead.blockCrc || lastType != ArchiveHeadBlock) {
    if (!SideTrip()) LogError("%s", LoadText(MsgArchiveHeaderCorrupt));
    if (!tolerate) return false;
  }
  solid = (archiveHead.blockFlags & SolidArchive) != 0;
  hasComment = (archiveHead.blockFlags & OldComment) != 0;
  encryptedHeaders = (archiveHead.blockFlags & EncryptedHeaders) != 0;
  if (archiveHead.headerCryptVersion > kNewestHeaderCrypt) {
    errorReporter.MergeCode(ExitCode::Warning);
    return false;
  }

  // The comment is found only among the sub-blocks right after the archive header. Every block read here is read
  // again by the walk that follows, which reports its damage; reporting it here too would double each line.
  {
    SavedPosition keep(*this);
    scanningComment_ = true;
    const int64_t savedStart = blockStart;
    const int64_t savedNext = nextBlock;
    while (ReadBlock() != 0 && lastType == SubBlock) {
      if (strcmp(subHead.name, "CMT") == 0) hasComment = true;
      SkipBlock();
    }
    scanningComment_ = false;
    blockStart = savedStart;
    nextBlock = savedNext;
  }
  return true;
}

void ArchiveReader::ReadEntryFields(HeaderBuffer& header, EntryHead& entry) {
  static_cast<BlockHead&>(entry) = currentHead;
  const uint32_t packedLow = header.Get32();
  const uint32_t unpackedLow = header.Get32();
  entry.hostSystem = header.Get8();
  entry.dataCrc = header.Get32();
  entry.dosTime = header.Get32();
  entry.unpackVersion = header.Get8();
  entry.packingMethod = header.Get8();
  entry.nameLength = header.Get16();
  entry.attributes = header.Get32();
  uint32_t packedHigh = 0;
  uint32_t unpackedHigh = 0;
  if (entry.HasFlag(LargeSizes)) {
    packedHigh = header.Get32();
    unpackedHigh = header.Get32();
  }
  entry.packedSize = static_cast<int64_t>((static_cast<uint64_t>(packedHigh) << 32) | packedLow);
  entry.unpackedSize = static_cast<int64_t>((static_cast<uint64_t>(unpackedHigh) << 32) | unpackedLow);
  if (!entry.HasFlag(LargeSizes) && unpackedLow == 0xFFFFFFFF) entry.unpackedSize = kUnknownUnpackedSize;

  uint8_t field[kMaxNameField + 1];
  const int fieldSize = entry.nameLength < kMaxNameField ? entry.nameLength : kMaxNameField;
  header.GetBytes(field, static_cast<size_t>(fieldSize));
  field[fieldSize] = 0;
  CopyBounded(entry.name, reinterpret_cast<const char*>(field), kNameCapacity);
  entry.nameW[0] = 0;
  entry.nameCut = entry.nameLength > kMaxNameField || strlen(reinterpret_cast<const char*>(field)) >= kNameCapacity;

  entry.subBlockData.Clear();
  if (currentHead.blockType == SubBlock) {
    int dataSize = currentHead.blockSize - kEntryFixedSize - entry.nameLength;
    if (entry.HasFlag(HasSalt)) dataSize -= 8;
    if (dataSize > 0) {
      entry.subBlockData.Resize(static_cast<size_t>(dataSize));
      header.GetBytes(entry.subBlockData.Data(), static_cast<size_t>(dataSize));
    }
  } else {
    CleanUpFileHeader(entry, field, fieldSize);
  }

  if (entry.HasFlag(HasSalt)) {
    header.GetBytes(entry.salt, sizeof entry.salt);
  } else {
    memset(entry.salt, 0, sizeof entry.salt);
  }

  entry.modTime = TimeStamp();
  entry.createTime = TimeStamp();
  entry.accessTime = TimeStamp();
  entry.archiveTime = TimeStamp();
  SetFromDosTime(entry.modTime, entry.dosTime);
  if (entry.HasFlag(ExtendedTimes)) {
    const unsigned groups = header.Get16();
    TimeStamp* times[4] = {&entry.modTime, &entry.createTime, &entry.accessTime, &entry.archiveTime};
    for (int k = 0; k < 4; ++k) {
      const unsigned group = (groups >> ((3 - k) * 4)) & 0xF;
      if ((group & 8) == 0) continue;
      TimeStamp& time = *times[k];
      if (k != 0) SetFromDosTime(time, header.Get32());
      if ((group & 4) != 0) ++time.second;
      const int count = static_cast<int>(group & 3);
      uint32_t remainder = 0;
      for (int j = 0; j < count; ++j) remainder |= static_cast<uint32_t>(header.Get8()) << ((j + 3 - count) * 8);
      time.remainder = static_cast<int32_t>(remainder);
    }
  }
}

void ArchiveReader::CleanUpFileHeader(EntryHead& entry, const uint8_t* nameField, int fieldSize) {
  if (entry.HasFlag(UnicodeName)) {
    const int length = static_cast<int>(strlen(reinterpret_cast<const char*>(nameField)));
    if (length == entry.nameLength) {
      DecodeUtf8(reinterpret_cast<const char*>(nameField), entry.nameW, kNameCapacity - 1);
      WideToAnsi(entry.nameW, entry.name, kNameCapacity - 1);
      AnsiToOem(entry.name, entry.name, kNameCapacity);
    } else {
      // A name cut at the read limit has its zero byte at the limit: nothing after it to decode.
      const int encodedSize = fieldSize - length - 1;
      DecodeWideName(nameField + length + 1, encodedSize > 0 ? encodedSize : 0, nameField, fieldSize,
                     entry.nameW, kNameCapacity);
    }
    if (entry.nameW[0] == 0) entry.blockFlags &= static_cast<uint16_t>(~UnicodeName);
    // Both decoders stop one or two units short of the capacity; a name that long may have been cut.
    if (WideLength(entry.nameW) >= kNameCapacity - 2) entry.nameCut = true;
  }
  if (entry.unpackVersion < 20 && (entry.attributes & 0x10) != 0) entry.blockFlags |= DirectoryBits;
  if (entry.hostSystem >= 6) {
    entry.attributes = (entry.blockFlags & DirectoryBits) == DirectoryBits ? 0x10 : 0x20;
  }
  ForwardToBackSlashes(entry.name);
  for (WideChar* p = entry.nameW; *p != 0; ++p) {
    if (*p == u'/') *p = u'\\';
  }
}

int ArchiveReader::ReadBlock() {
  // An archive closed after a wrong password has nothing more to give.
  if (!IsOpen()) return 0;
  blockStart = Tell();
  const bool decrypt = encryptedHeaders && blockStart >= static_cast<int64_t>(moduleSize) + kFirstEncryptedOffset;
  HeaderBuffer header(this, nullptr);
  if (decrypt && !StartHeaderDecryption(header)) return 0;

  const int32_t headBytes = header.Fill(kBlockHeadSize);
  if (headBytes == 0) {
    if (!EndsWhole()) ReportUnexpectedEnd();
    return 0;
  }
  // A plain header that the file's end cuts short is a cut archive, not a corrupt one. (Encrypted headers are
  // read in whole units, and an encrypted archive may end inside one.)
  if (!decrypt && headBytes < kBlockHeadSize) return EndsInsideHeader();

  currentHead.blockCrc = header.Get16();
  currentHead.blockType = header.Get8();
  currentHead.blockFlags = header.Get16();
  currentHead.blockSize = header.Get16();
  if (currentHead.blockSize < kBlockHeadSize) {
    ReportCorruptHeader("???");
    brokenHeader = true;
    errorReporter.MergeCode(ExitCode::BadData);
    return 0;
  }

  const uint8_t type = currentHead.blockType;
  const bool oldComment =
      type == OldCommentBlock || (type == ArchiveHeadBlock && (currentHead.blockFlags & OldComment) != 0);
  const int32_t restWanted = oldComment ? 6 : currentHead.blockSize - kBlockHeadSize;
  if (header.Fill(static_cast<uint32_t>(restWanted)) < restWanted && !decrypt) return EndsInsideHeader();
  nextBlock = blockStart + currentHead.blockSize;
  const BlockCheck check = ReadBlockFields(header, decrypt);

  computedCrc = static_cast<uint16_t>(~header.HeaderCrc(false));
  lastType = type;
  if (headerCopy != nullptr) {
    headerCopy->Clear();
    headerCopy->Append(header.bytes.Data(), std::min(header.dataSize, header.bytes.Size()));
  }

  if (decrypt) {
    nextBlock += static_cast<int64_t>(header.fileBytes) - static_cast<int64_t>(header.dataSize) +
                 static_cast<int64_t>(sizeof headerSalt);
    if (computedCrc != currentHead.blockCrc && !EndsInZeroTail()) {
      LogError(LoadText(MsgCrcFailedEncrypted), narrowName);
      Close();
      brokenHeader = true;
      errorReporter.MergeCode(ExitCode::BadData);
      return 0;
    }
  }

  // A size that does not fit a signed 64-bit count comes from no packer: counts and totals would turn negative
  // or overflow, so such a header is corrupt like one whose next block does not come after it.
  if (check.sizesInvalid || nextBlock <= blockStart) {
    if (!check.reported) {
      ReportCorruptHeader(check.sizesInvalid ? OemToAnsiStatic(type == FileBlock ? fileHead.name : subHead.name)
                                             : "???");
    }
    brokenHeader = true;
    errorReporter.MergeCode(ExitCode::BadData);
    return 0;
  }
  return static_cast<int>(header.dataSize);
}

bool ArchiveReader::StartHeaderDecryption(HeaderBuffer& header) {
  const int32_t saltBytes = Read(headerSalt, sizeof headerSalt);
  if (saltBytes != static_cast<int32_t>(sizeof headerSalt)) {
    if (saltBytes > 0 || !EndsWhole()) ReportUnexpectedEnd();
    return false;
  }
  if (options->password[0] == 0) {
    AskPassword(2, narrowName, options->password, sizeof options->password);
    options->password[sizeof options->password - 1] = 0;
    // Nothing of the archive can be read without it; the run ends the way a skipped encrypted file counts.
    if (options->password[0] == 0) {
      Close();
      // A cancel at the question ends the run as cancelled; only a missing answer is the warning.
      if (runState.stopRequest != 0) errorReporter.Stop(ExitCode::Cancelled);
      LogErrorAlways(LoadText(MsgNoPasswordHeaders), narrowName);
      errorReporter.Stop(ExitCode::Warning);
    }
  }
  headerDecryptor.SetPassword(options->password, headerSalt, archiveHead.headerCryptVersion >= 36, false);
  header.decryptor = &headerDecryptor;
  return true;
}

ArchiveReader::BlockCheck ArchiveReader::ReadBlockFields(HeaderBuffer& header, bool decrypt) {
  BlockCheck check;
  const uint8_t type = currentHead.blockType;
  switch (type) {
    case ArchiveHeadBlock:
      static_cast<BlockHead&>(archiveHead) = currentHead;
      archiveHead.reserved16 = header.Get16();
      archiveHead.reserved32 = header.Get32();
      archiveHead.headerCryptVersion = (currentHead.blockFlags & HasCryptVersion) != 0 ? header.Get8() : 0;
      break;
    case FileBlock:
    case SubBlock: {
      EntryHead& entry = type == FileBlock ? fileHead : subHead;
      ReadEntryFields(header, entry);
      // Sizes from damaged headers may be anything: the sum is made without overflow, and a size that points
      // backwards fails the check after the fields.
      nextBlock = static_cast<int64_t>(static_cast<uint64_t>(nextBlock) + static_cast<uint64_t>(entry.packedSize));
      check.sizesInvalid = entry.packedSize < 0 || entry.unpackedSize < 0;
      const uint16_t crc = static_cast<uint16_t>(~header.HeaderCrc(entry.HasFlag(CrcToLastField)));
      if (crc != entry.blockCrc) {
        if (type == SubBlock) {
          const size_t used = strlen(entry.name);
          CopyBounded(entry.name + used, "- ???", kNameCapacity - used);
        }
        brokenHeader = true;
        errorReporter.MergeCode(ExitCode::Warning);
        // An encrypted header that fails is reported as a wrong password; its name is noise.
        if (!decrypt) ReportCorruptHeader(OemToAnsiStatic(entry.name));
        check.reported = true;
      }
      break;
    }
    case EndArchiveBlock:
      static_cast<BlockHead&>(endBlock) = currentHead;
      endBlock.archiveCrc = (currentHead.blockFlags & HasArchiveCrc) != 0 ? header.Get32() : 0;
      endBlock.volumeIndex = (currentHead.blockFlags & HasVolumeIndex) != 0 ? header.Get16() : 0;
      break;
    default:
      addedSize = 0;
      if ((currentHead.blockFlags & HasAddedSize) != 0) {
        addedSize = header.Get32();
        nextBlock += addedSize;
      }
      break;
  }
  return check;
}

bool ArchiveReader::EndsInZeroTail() {
  if (currentHead.blockType != EndArchiveBlock || (currentHead.blockFlags & ZeroTailAllowed) == 0) return false;
  SavedPosition keep(*this);
  bool zeroTail = Seek(-kMarkerSize, SeekFromCurrent);
  for (int i = 0; i < kMarkerSize && zeroTail; ++i) zeroTail = ReadByte() == 0;
  return zeroTail;
}

int ArchiveReader::EndsInsideHeader() {
  ReportUnexpectedEnd();
  brokenHeader = true;
  return 0;
}

void ArchiveReader::ReportUnexpectedEnd() {
  if (SideTrip()) return;
  LogError("%s", LoadText(MsgUnexpectedEnd));
  errorReporter.MergeCode(ExitCode::Warning);
}

bool ArchiveReader::EndsWhole() {
  // Nothing is expected after an end block, whatever its size field claims.
  if (lastType == EndArchiveBlock) return true;
  const int64_t length = LengthOf();
  // The last block claimed data or a header beyond the file's end.
  if (blockStart > length || nextBlock > length) return false;
  // A volume may end without an end block right after a part whose data goes on in the next volume.
  const bool entryBlock = lastType == FileBlock || lastType == SubBlock;
  return entryBlock && (currentHead.blockFlags & ContinuesInNext) != 0;
}

void ArchiveReader::SkipBlock() {
  // Some file systems refuse positions far beyond their largest file, which only a damaged size can name; such a
  // block ends past the end of the archive all the same, and the next read reports it.
  if (!SeekQuiet(nextBlock, SeekFromStart)) Seek(0, SeekFromEnd);
}

int ArchiveReader::FindBlock(int type) {
  for (int count = 1;; ++count) {
    const int size = ReadBlock();
    if (size == 0) return 0;
    if (count % 128 == 0) WaitHook();
    if (lastType == type) return size;
    if (lastType == EndArchiveBlock) return 0;
    SkipBlock();
  }
}

int ArchiveReader::FindSubBlock(const char* name) {
  for (;;) {
    const int size = ReadBlock();
    if (size == 0 || lastType == EndArchiveBlock) return 0;
    if (lastType == SubBlock && strcmp(subHead.name, name) == 0) return size;
    SkipBlock();
  }
}

bool ArchiveReader::IsDirectoryEntry() const { return (fileHead.blockFlags & DirectoryBits) == DirectoryBits; }

bool ArchiveReader::IsVolumeLabel() const { return fileHead.hostSystem <= 2 && (fileHead.attributes & 0x08) != 0; }

void ArchiveReader::NormalizeAttributes() {
  if (fileHead.hostSystem >= 3) fileHead.attributes = IsDirectoryEntry() ? 0x10 : 0x20;
}
