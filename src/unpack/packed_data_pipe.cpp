/*
 * Moves an entry's bytes both ways: packed ones come from the archive or a memory buffer, unpacked
 * ones go to a file, to memory or nowhere. Reset has to come before the other setup calls, since
 * it clears the source, the destination and the decryption version they set. ReadPacked updates
 * partCrc before decrypting, so that checksum covers the bytes as stored, while WriteUnpacked
 * takes outputCrc from the decoded data. CopyStored joins the two directly.
 */
#include "unpack/packed_data_pipe.h"

#include <string.h>

#include "crypt/crc32.h"
#include "platform/disk_file.h"
#include "platform/grow_array.h"
#include "platform/ui_calls.h"
#include "platform/wait_hook.h"
#include "unpack/packed_source.h"

namespace {

// A multiple of 16, so rounding up to whole cipher blocks in ReadPacked stays inside the buffer.
constexpr int32_t kStoredStep = 0x10000;

}  // namespace

void PackedDataPipe::Reset() {
  memoryOutput = false;
  memoryInput = nullptr;
  packedLeft = 0;
  reportProgress = true;
  verifyOnly = false;
  noOutputCrc = false;
  source = nullptr;
  destination = nullptr;
  dataHeader = nullptr;
  commandLetter = 0;
  continuesInNextVolume = false;
  volumeAbsent = false;
  partBytesRead = 0;
  bytesWritten = 0;
  outputCrc = 0xFFFFFFFF;
  partCrc = 0xFFFFFFFF;
  decryptVersion = 0;
}

void PackedDataPipe::Attach(ArchiveReader* newSource, DiskFile* newDestination) {
  if (newSource != nullptr) source = newSource;
  if (newDestination != nullptr) destination = newDestination;
}

void PackedDataPipe::PrepareDecryption(int version, const char* password, const uint8_t* salt, bool keyVariant) {
  const bool havePassword = password != nullptr && password[0] != 0;
  // Zero switches decryption off in ReadPacked, so an empty password also cancels what an earlier
  // call had set.
  decryptVersion = havePassword ? version : 0;
  if (havePassword) decryptor.SetPassword(password, salt, keyVariant, version < 29);
}

void PackedDataPipe::OutputToMemory(uint8_t* address, uint32_t size) {
  memoryOutput = true;
  memoryCursor = address;
  memoryLeft = size;
}

void PackedDataPipe::InputFromMemory(const uint8_t* address, int64_t size) {
  memoryInput = address;
  packedLeft = size;
}

int32_t PackedDataPipe::ReadPacked(uint8_t* buffer, int32_t count) {
  int32_t total = 0;
  int32_t lastResult = 0;
  uint8_t* cursor = buffer;
  while (count > 0) {
    const int32_t wanted = count - total;
    const int32_t step = packedLeft < wanted ? static_cast<int32_t>(packedLeft > 0 ? packedLeft : 0) : wanted;
    if (memoryInput != nullptr) {
      if (step != 0) memcpy(cursor, memoryInput, static_cast<size_t>(step));
      memoryInput += step;
      lastResult = step;
    } else {
      if (source == nullptr) return -1;
      lastResult = ReadArchiveData(*source, cursor, step);
    }
    // Only the bytes that arrived count: a part cut short must not mix stale buffer bytes into its CRC.
    if (lastResult > 0) {
      if (DataContinues(source, dataHeader)) {
        partCrc = Crc32Update(partCrc, cursor, static_cast<uint32_t>(lastResult));
      }
      partBytesRead += lastResult;
      total += lastResult;
      cursor += lastResult;
      packedLeft -= lastResult;
    }
    // The part ran out, perhaps in mid-request: with 100 of 65536 bytes read, the next pass asks
    // for the other 65436 at the advanced cursor. A short read that leaves packedLeft above zero
    // ends the loop instead.
    if (packedLeft == 0 && continuesInNextVolume && source != nullptr) {
      if (!ContinueInNextVolume(*source, *this, commandLetter)) {
        volumeAbsent = true;
        return -1;
      }
      if (total < count) continue;
    }
    break;
  }

  if (reportProgress && source != nullptr) ShowProgress(volumeLength, BlockStartOf(*source) + partBytesRead);
  if (lastResult != -1 && decryptVersion != 0 && total > 0) {
    // Callers ask for multiples of 16, so the rounding stays inside their buffer; the bound keeps it there for
    // any other count.
    int32_t size = (total + 15) & ~15;
    const int32_t room = count & ~15;
    if (size > room) size = room;
    decryptor.DecryptBlocks(buffer, size);
  }
  WaitHook();
  // A failed last read hides the bytes that arrived in earlier passes, so the caller sees only the
  // error.
  return lastResult == -1 ? -1 : total;
}

void PackedDataPipe::WriteUnpacked(const uint8_t* data, uint32_t size) {
  if (memoryOutput) {
    // A chunk that does not fit is dropped whole; the CRC still covers it, so the caller sees the damage.
    if (size <= memoryLeft) {
      if (size != 0) memcpy(memoryCursor, data, size);
      memoryCursor += size;
      memoryLeft -= size;
    }
  } else if (!verifyOnly && destination != nullptr) {
    destination->Write(data, static_cast<int32_t>(size));
  }
  bytesWritten += size;
  if (!noOutputCrc) outputCrc = Crc32Update(outputCrc, data, size);
  WaitHook();
}

void PackedDataPipe::CopyStored(int64_t unpackedSize) {
  GrowArray<uint8_t> buffer(kStoredStep);
  int64_t left = unpackedSize;
  for (;;) {
    const int32_t got = ReadPacked(buffer.Data(), kStoredStep);
    if (got <= 0) break;
    int64_t size = got;
    // Cuts off cipher padding: with 100 bytes left and 112 read, 100 are written and left becomes
    // 0. Later reads still run to the end of the packed data but write nothing. A negative left is
    // never reduced, so everything passes.
    if (left >= 0 && size > left) size = left;
    if (size > 0) WriteUnpacked(buffer.Data(), static_cast<uint32_t>(size));
    if (left >= 0) left -= size;
  }
}
