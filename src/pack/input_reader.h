// Reads one input file in pieces of a bounded size through one buffer kept for the whole run, so that packing
// a file of any size holds only a piece of it, and keeps the size and CRC-32 of exactly the bytes handed out.
// The length a file has when it is opened is the most that is read: a file that keeps growing (a log being
// written) is taken as it was then, and a file that shrinks ends where its data ends. Either way the size and
// CRC describe the bytes read, so the archive stays consistent; Changed() tells that the file was not still.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

#include "platform/disk_file.h"

class InputReader {
 public:
  static constexpr size_t kPiece = size_t(1) << 20;

  InputReader();

  // Opens a file (engine form of its name) and starts counting; false when it cannot be opened or is no file.
  bool Open(const std::string& diskName);
  // The next piece: true with size 0 at the end, false on a read error (the file is closed then).
  bool Next(const uint8_t*& data, size_t& size);
  void Close();

  // The file's length at opening: the most that is read.
  uint64_t Length() const { return expected_; }
  uint64_t BytesRead() const { return bytesRead_; }
  uint32_t Crc() const { return crc_ ^ 0xFFFFFFFFu; }
  // After the end: the file's length is no longer what it was at opening.
  bool Changed() const { return changed_; }
  // After the end: the file's length then.
  uint64_t LengthAtEnd() const { return lengthAtEnd_; }

 private:
  std::unique_ptr<uint8_t[]> buffer_;
  DiskFile file_;
  uint64_t expected_ = 0;
  uint64_t bytesRead_ = 0;
  uint32_t crc_ = 0xFFFFFFFFu;
  bool changed_ = false;
  uint64_t lengthAtEnd_ = 0;
};
