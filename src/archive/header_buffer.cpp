/*
 * Gathers one block header piece by piece: each Fill appends bytes from the archive, the getters
 * take little-endian values at readPos, and HeaderCrc covers what was gathered. A field must be
 * filled before it is read, and the getters stop at dataSize, not at the array's size, which
 * decryption can round up.
 */
#include <string.h>

#include "archive/archive_reader.h"
#include "crypt/crc32.h"

HeaderBuffer::HeaderBuffer(DiskFile* archiveFile, AesCbcDecryptor* headerDecryptor)
    : archive(archiveFile), decryptor(headerDecryptor) {}

int32_t HeaderBuffer::Fill(uint32_t n) {
  const size_t held = bytes.Size();
  if (decryptor == nullptr) {
    bytes.Resize(held + n);
    int32_t got = archive->Read(bytes.Data() + held, static_cast<int32_t>(n));
    if (got < 0) got = 0;
    dataSize += static_cast<size_t>(got);
    // Drops what a short read left unfilled, so the array again ends at dataSize, where the next
    // fill appends.
    bytes.Resize(dataSize);
    return got;
  }
  // Encrypted headers are read in whole 16-byte units, so an earlier fill may already hold what is asked.
  int32_t got = 0;
  const size_t wanted = dataSize + n;
  // A request met by bytes already held returns 0, so with a decryptor 0 alone does not mean
  // failure.
  if (wanted > held) {
    // With 16 bytes held and 27 wanted, the missing 11 round up to one more unit of 16.
    const size_t toRead = (wanted - held + 15) & ~static_cast<size_t>(15);
    bytes.Resize(held + toRead);
    // A file that ends inside the unit leaves zeros rather than stale memory in the header.
    memset(bytes.Data() + held, 0, toRead);
    got = archive->Read(bytes.Data() + held, static_cast<int32_t>(toRead));
    if (got <= 0) {
      bytes.Resize(held);
      return 0;
    }
    fileBytes += static_cast<size_t>(got);
    decryptor->DecryptBlocks(bytes.Data() + held, static_cast<int>(toRead));
  }
  dataSize += n;
  return got;
}

uint8_t HeaderBuffer::Get8() {
  if (readPos >= dataSize) return 0;
  return bytes[readPos++];
}

uint16_t HeaderBuffer::Get16() {
  // With one byte left this gives 0 and leaves readPos alone, so Get8 could still take that byte.
  if (readPos + 2 > dataSize) return 0;
  const uint8_t* p = bytes.Data() + readPos;
  readPos += 2;
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t HeaderBuffer::Get32() {
  if (readPos + 4 > dataSize) return 0;
  const uint8_t* p = bytes.Data() + readPos;
  readPos += 4;
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void HeaderBuffer::GetBytes(void* destination, size_t n) {
  if (readPos + n > dataSize) {
    memset(destination, 0, n);
    return;
  }
  if (n != 0) memcpy(destination, bytes.Data() + readPos, n);
  readPos += n;
}

uint32_t HeaderBuffer::HeaderCrc(bool partial) const {
  if (dataSize <= 2) return 0xFFFFFFFF;
  size_t end = partial ? readPos : dataSize;
  if (end > dataSize) end = dataSize;
  if (end < 2) end = 2;
  return Crc32Update(0xFFFFFFFF, bytes.Data() + 2, static_cast<uint32_t>(end - 2));
}
