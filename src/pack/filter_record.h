// Writes the filter records of an LZ stream: each schedules one run of a filter over the block that starts
// where the record stands, defining the filter (with its byte code) the first time the stream uses it. The
// writer follows the reader's definition list, which a non-solid start empties.
#pragma once

#include <stdint.h>

#include <vector>

// The windowed x86 kinds serve blocks past the first 16 MiB of an entry.
enum class FilterKind : uint8_t { X86Calls, X86CallsAndJumps, X86CallsWindowed, X86CallsAndJumpsWindowed, Delta };

class FilterRecordWriter {
 public:
  // A non-solid start: the reader has no definitions.
  void Reset();
  // The record's bytes as they follow the filter symbol: the flags byte, the record length, the fields.
  // channels is for the delta filter.
  std::vector<uint8_t> Record(FilterKind kind, uint32_t blockLength, uint32_t channels);

 private:
  struct Definition {
    FilterKind kind;
    uint32_t lastBlockLength;
  };
  std::vector<Definition> definitions_;
  uint32_t lastDefinition_ = 0;
};
