// The one path between the archive and the decoders: packed bytes in (across volumes, decrypted), decoded
// bytes out (to a file, to memory or nowhere), with the CRCs of both sides.
#pragma once

#include <stdint.h>

#include "crypt/aes_cbc.h"

class ArchiveReader;
class DiskFile;
struct EntryHead;

class PackedDataPipe {
 public:
  PackedDataPipe() { Reset(); }

  void Reset();
  // Each non-null argument replaces the stored one.
  void Attach(ArchiveReader* newSource, DiskFile* newDestination);
  void PrepareDecryption(int version, const char* password, const uint8_t* salt, bool keyVariant);
  void OutputToMemory(uint8_t* address, uint32_t size);
  // Packed bytes from a memory buffer instead of an archive: decoders are driven this way by the tests and
  // the benchmarks. The buffer belongs to the caller.
  void InputFromMemory(const uint8_t* address, int64_t size);

  // The bytes placed in the buffer, 0 at the end of the entry's data, -1 on a read error or absent volume.
  int32_t ReadPacked(uint8_t* buffer, int32_t count);
  void WriteUnpacked(const uint8_t* data, uint32_t size);
  // The whole decoding of a stored entry; a negative size means the size is not known.
  void CopyStored(int64_t unpackedSize);

  bool memoryOutput;
  uint32_t memoryLeft = 0;
  uint8_t* memoryCursor = nullptr;
  const uint8_t* memoryInput;  // null unless InputFromMemory was called
  int64_t packedLeft;
  bool reportProgress;
  bool verifyOnly;
  bool noOutputCrc;
  ArchiveReader* source;
  DiskFile* destination;
  EntryHead* dataHeader;
  AesCbcDecryptor decryptor;
  char commandLetter;
  bool continuesInNextVolume;
  bool volumeAbsent;
  int64_t volumeLength = 0;
  int64_t partBytesRead;
  uint64_t bytesWritten;
  uint32_t outputCrc;
  uint32_t partCrc;
  int decryptVersion;
};
