// Finds the archive in a file (at its start or appended to the module), walks its blocks, checks and decrypts
// their headers, and unpacks the data of sub-blocks such as the comment.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "archive/archive_format.h"
#include "archive/reader_options.h"
#include "crypt/aes_cbc.h"
#include "platform/disk_file.h"
#include "platform/grow_array.h"
#include "platform/wide_char.h"
#include "unpack/packed_data_pipe.h"

// The marker is searched for in the first bytes of the file: this many bytes after the first 7, read in chunks.
constexpr int kMarkerSearchBuffer = 0x80000;
constexpr int kMarkerSearchWindow = kMarkerSearchBuffer - 16;
constexpr int kMarkerSearchChunk = 0x10000;

// One block header as read from the archive, decrypted when headers are encrypted. Reads past the bytes held
// give zeros, so a short header never makes a field read outside it.
class HeaderBuffer {
 public:
  HeaderBuffer(DiskFile* archiveFile, AesCbcDecryptor* headerDecryptor);
  HeaderBuffer(const HeaderBuffer&) = delete;
  HeaderBuffer& operator=(const HeaderBuffer&) = delete;

  // Reads n more header bytes; returns the bytes that arrived from the file (with a decryptor the file is read
  // in whole 16-byte units, so this can exceed n).
  int32_t Fill(uint32_t n);
  uint8_t Get8();
  uint16_t Get16();
  uint32_t Get32();
  // Copies n bytes; when fewer remain the destination is zeroed and the read position stays.
  void GetBytes(void* destination, size_t n);
  // The raw CRC-32 register over the bytes from offset 2 to the read position (partial) or to the end.
  uint32_t HeaderCrc(bool partial) const;

  GrowArray<uint8_t> bytes;  // as read (and decrypted); may run past dataSize by the rounding of decryption
  DiskFile* archive;
  size_t dataSize = 0;   // logical header bytes
  size_t readPos = 0;
  size_t fileBytes = 0;  // bytes taken from the file for an encrypted header, padding included
  AesCbcDecryptor* decryptor;  // null unless headers are encrypted
};

class ArchiveReader : public DiskFile {
 public:
  // Without options the reader uses a record of its own (no password, no shared writing).
  explicit ArchiveReader(ReaderOptions* callerOptions = nullptr);
  ~ArchiveReader() override;

  // Opens (reporting "Cannot open %s") and identifies without tolerating a damaged archive header.
  bool OpenAndIdentify(const char* name, const WideChar* wideName);
  // Finds the marker from the current position (0 right after opening) and reads the archive header.
  bool Identify(bool tolerate);
  // Identify, or end the run with Fatal.
  bool IdentifyOrStop(bool tolerate);
  // Reads the header at the current position; the header size, or 0 at the end or on failure. After a file
  // block or sub-block the position is at the start of its packed data.
  int ReadBlock();
  void SkipBlock();
  // The header size of the first block of this type (stopping at an end-of-archive block), or 0.
  int FindBlock(int type);
  // The header size of the first sub-block of this exact name (stopping at an end-of-archive block), or 0.
  int FindSubBlock(const char* name);
  // The archive comment as 8-bit text in the ANSI code page (no terminator counted in its size) and, when
  // asked, as wide text (terminated); true when it is not empty.
  bool ReadComment(GrowArray<char>* text, GrowArray<WideChar>* wideText);
  // Unpacks the data of the sub-block just read into the array (sized to its unpacked size) or into the file.
  bool UnpackSubBlock(GrowArray<uint8_t>* data, DiskFile* file);
  bool IsDirectoryEntry() const;
  bool IsVolumeLabel() const;
  // Entries from hosts whose attributes are not Windows attributes get plain folder or file attributes.
  void NormalizeAttributes();

  AesCbcDecryptor headerDecryptor;
  uint8_t headerSalt[8] = {};
  PackedDataPipe subBlockPipe;
  ReaderOptions ownOptions;
  ReaderOptions* options;
  uint8_t markerBytes[kMarkerSize] = {};
  int lastType = 0;
  BlockHead currentHead;
  ArchiveHead archiveHead;
  EntryHead fileHead;
  EndBlock endBlock;
  EntryHead subHead;
  uint32_t addedSize = 0;  // of the last block of another type with HasAddedSize
  int64_t blockStart = 0;  // for encrypted headers, the position of the block's salt
  int64_t nextBlock = 0;
  bool solid = false;
  bool hasComment = false;
  bool encryptedHeaders = false;
  uint32_t moduleSize = 0;  // position of the marker
  bool brokenHeader = false;
  uint16_t computedCrc = 0;
  // When set, every block's header is copied here as read (decrypted when headers are encrypted), so that a
  // block can be written again as it was.
  GrowArray<uint8_t>* headerCopy = nullptr;

 private:
  // What ReadBlockFields found wrong with a file or sub-block header.
  struct BlockCheck {
    bool sizesInvalid = false;
    bool reported = false;  // one line per damaged header
  };
  // With encrypted headers: reads the block's salt and sets the header key, asking for the password once.
  bool StartHeaderDecryption(HeaderBuffer& header);
  // The fields after the common block head, by block type; moves nextBlock past the block's data.
  BlockCheck ReadBlockFields(HeaderBuffer& header, bool decrypt);
  // The file ends inside a block's header: reported as an unexpected end; no block is read.
  int EndsInsideHeader();
  // An encrypted end block whose CRC fails is taken when the archive may end in zeros and does here.
  bool EndsInZeroTail();
  void ReadEntryFields(HeaderBuffer& header, EntryHead& entry);
  void CleanUpFileHeader(EntryHead& entry, const uint8_t* nameField, int fieldSize);
  bool ReadCommentData(GrowArray<char>* text, GrowArray<WideChar>* wideText);
  // The comment scan, and a reader made quiet (reportErrors cleared) to peek at an archive, read blocks that the
  // walk which follows reads again: the walk reports their damage, once.
  bool SideTrip() const;
  void ReportCorruptHeader(const char* name);
  // At a position where no block starts: true when the archive ends there as a whole archive ends, after its
  // end block or after a volume's part that continues in the next volume. False for a file cut short.
  bool EndsWhole();
  void ReportUnexpectedEnd();
  bool scanningComment_ = false;
};
