#include "pack/ppm_block_writer.h"

#include <algorithm>

namespace {

// After the escape byte: 0 a new block header follows, 2 the entry ends, 1 the escape byte is data.
constexpr uint8_t kCodeNextHeader = 0;
constexpr uint8_t kCodeEscapeAsData = 1;
constexpr uint8_t kCodeEntryEnd = 2;
// What ending a block costs beyond its data: the escape, its code and the coder's last bytes.
constexpr size_t kEndBytes = 6;

// The byte that occurs least in the data, so that data bytes rarely need the two-symbol escape.
int RarestByte(const uint8_t* data, size_t size, int current) {
  uint32_t counts[256] = {};
  for (size_t i = 0; i < size; i++) counts[data[i]]++;
  int rarest = current;
  for (int b = 0; b < 256; b++) {
    if (counts[b] < counts[rarest]) rarest = b;
  }
  return rarest;
}

}  // namespace

PpmBlockWriter::PpmBlockWriter(int order, int memoryMb) : order_(order), memoryMb_(memoryMb) {}

void PpmBlockWriter::Reset() {
  encoder_.out.clear();
  escape_ = 2;
  open_ = false;
  modelStarted_ = false;
}

void PpmBlockWriter::StartBlock(const uint8_t* data, size_t size) {
  const int rarest = RarestByte(data, size, escape_);
  const int newEscape = rarest != escape_ ? rarest : -1;
  if (newEscape >= 0) escape_ = rarest;
  if (modelStarted_) {
    encoder_.ContinueModel(newEscape);
  } else {
    encoder_.StartNewModel(order_, memoryMb_ - 1, newEscape);
    modelStarted_ = true;
  }
  open_ = true;
}

void PpmBlockWriter::Code(const uint8_t* data, size_t size) {
  if (!open_) StartBlock(data, size);
  const uint8_t escape = static_cast<uint8_t>(escape_);
  for (size_t i = 0; i < size; i++) {
    encoder_.Encode(data[i]);
    if (data[i] == escape) encoder_.Encode(kCodeEscapeAsData);
  }
}

size_t PpmBlockWriter::Try(const uint8_t* data, size_t size) {
  savedOutSize_ = encoder_.out.size();
  savedEscape_ = escape_;
  savedOpen_ = open_;
  savedModelStarted_ = modelStarted_;
  // A block that starts a new model needs nothing saved: taken back, the next block starts one anew.
  snapshot_.valid = false;
  if (modelStarted_) encoder_.Save(snapshot_);
  const size_t before = encoder_.out.size();
  Code(data, size);
  return encoder_.out.size() - before + kEndBytes;
}

void PpmBlockWriter::TakeBack() {
  if (snapshot_.valid) {
    encoder_.Restore(snapshot_);
  } else {
    encoder_.out.resize(savedOutSize_);
  }
  escape_ = savedEscape_;
  open_ = savedOpen_;
  modelStarted_ = savedModelStarted_;
}

void PpmBlockWriter::EndBlock(End end) {
  if (!open_) return;
  encoder_.Encode(static_cast<uint8_t>(escape_));
  encoder_.Encode(end == End::EntryEnd ? kCodeEntryEnd : kCodeNextHeader);
  encoder_.Finish();
  open_ = false;
}

std::vector<uint8_t> PpmBlockWriter::TakeBytes() {
  std::vector<uint8_t> bytes;
  bytes.swap(encoder_.out);
  return bytes;
}
