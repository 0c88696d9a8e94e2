#include "pack/input_reader.h"

#include <algorithm>

#include "crypt/crc32.h"
#include "platform/unix_entries.h"

InputReader::InputReader() : buffer_(new uint8_t[kPiece]) {}

bool InputReader::Open(const std::string& diskName) {
  Close();
  bytesRead_ = 0;
  crc_ = 0xFFFFFFFFu;
  changed_ = false;
  file_.reportErrors = false;
  // Anything but a file (a FIFO put in a file's place since the folder was listed) is never opened: reading it
  // could wait forever.
  uint32_t mode = 0;
  if (ReadUnixMode(diskName.c_str(), &mode) && (mode & 0170000) != 0100000) return false;
  if (!file_.Open(diskName.c_str(), nullptr)) return false;
  const int64_t length = file_.LengthOf();
  if (length < 0) {
    Close();
    return false;
  }
  expected_ = static_cast<uint64_t>(length);
  return true;
}

bool InputReader::Next(const uint8_t*& data, size_t& size) {
  data = buffer_.get();
  size = 0;
  if (!file_.IsOpen()) return true;
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(expected_ - bytesRead_, kPiece));
  while (size < wanted) {
    const int32_t got = file_.Read(buffer_.get() + size, static_cast<int32_t>(wanted - size));
    if (got < 0) {
      Close();
      return false;
    }
    if (got == 0) break;
    size += static_cast<size_t>(got);
  }
  crc_ = Crc32Update(crc_, buffer_.get(), static_cast<uint32_t>(size));
  bytesRead_ += size;
  if (size == 0) {
    // The end: short of the length at opening, or there with a file that has grown (or shrunk) since.
    const int64_t lengthNow = file_.LengthOf();
    lengthAtEnd_ = lengthNow < 0 ? bytesRead_ : static_cast<uint64_t>(lengthNow);
    changed_ = bytesRead_ != expected_ || lengthAtEnd_ != expected_;
    Close();
  }
  return true;
}

void InputReader::Close() {
  if (file_.IsOpen()) file_.Close();
}
