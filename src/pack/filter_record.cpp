#include "pack/filter_record.h"

#include "pack/bit_output.h"
#include "pack/filter_programs.h"

namespace {

// Flags of the record's first byte.
constexpr uint8_t kGivesDefinition = 0x80;
constexpr uint8_t kGivesLength = 0x20;
constexpr uint8_t kGivesRegisters = 0x10;

// The variable-length number of records and byte code: 4, 8, 16 or 32 bits after a 2-bit selector.
void PutNumber(BitOutput& out, uint32_t value) {
  if (value < 16) {
    out.Put(0, 2);
    out.Put(value, 4);
  } else if (value < 256) {
    out.Put(1, 2);
    out.Put(value, 8);
  } else if (value < 0x10000) {
    out.Put(2, 2);
    out.Put(value, 16);
  } else {
    out.Put(3, 2);
    out.Put(value, 32);
  }
}

FilterCode CodeOf(FilterKind kind) {
  switch (kind) {
    case FilterKind::X86Calls: return X86CallCode();
    case FilterKind::X86CallsAndJumps: return X86CallJumpCode();
    case FilterKind::X86CallsWindowed: return X86CallWindowedCode();
    case FilterKind::X86CallsAndJumpsWindowed: return X86CallJumpWindowedCode();
    case FilterKind::Delta: break;
  }
  return DeltaCode();
}

}  // namespace

void FilterRecordWriter::Reset() {
  definitions_.clear();
  lastDefinition_ = 0;
}

std::vector<uint8_t> FilterRecordWriter::Record(FilterKind kind, uint32_t blockLength, uint32_t channels) {
  uint32_t number = 0;
  while (number < definitions_.size() && definitions_[number].kind != kind) number++;
  const bool defines = number == definitions_.size();
  if (defines) definitions_.push_back({kind, 0});
  Definition& definition = definitions_[number];

  uint8_t flags = 0;
  BitOutput body;
  if (defines || number != lastDefinition_) {
    flags |= kGivesDefinition;
    PutNumber(body, number + 1);  // 0 would discard every definition first
  }
  lastDefinition_ = number;
  PutNumber(body, 0);  // the block starts right here
  if (defines || blockLength != definition.lastBlockLength) {
    flags |= kGivesLength;
    PutNumber(body, blockLength);
    definition.lastBlockLength = blockLength;
  }
  if (kind == FilterKind::Delta) {
    // R0 is the channel count; the delta program also takes twice the block length in R2.
    flags |= kGivesRegisters;
    body.Put(0b0000101, 7);
    PutNumber(body, channels);
    PutNumber(body, 2 * blockLength);
  }
  if (defines) {
    const FilterCode code = CodeOf(kind);
    PutNumber(body, code.length);
    body.PutBytes(code.bytes, code.length);
  }
  const std::vector<uint8_t> fields = body.Take();

  // The length of the fields: 1 to 6 in the flags byte, up to 262 in one more byte, else in two.
  std::vector<uint8_t> record;
  const size_t length = fields.size();
  if (length <= 6) {
    record.push_back(uint8_t(flags | (length - 1)));
  } else if (length <= 262) {
    record.push_back(uint8_t(flags | 6));
    record.push_back(uint8_t(length - 7));
  } else {
    record.push_back(uint8_t(flags | 7));
    record.push_back(uint8_t(length >> 8));
    record.push_back(uint8_t(length));
  }
  record.insert(record.end(), fields.begin(), fields.end());
  return record;
}
