// Builds exact LZ streams symbol by symbol, mirroring the decoder's state (previous code lengths, low-bit
// repeats) so that a test can write any edge case by intent.
#pragma once

#include <stdint.h>

#include <array>
#include <vector>

#include "bit_writer.h"

// Canonical codes for a list of code lengths, numbered the way the decoder's tables read them.
struct CanonicalCode {
  explicit CanonicalCode(const std::vector<uint8_t>& lengths);
  std::vector<uint32_t> codes;
  std::vector<uint8_t> lengths;
};

// One filter record after symbol 257; the first byte's flags follow from the fields set.
struct FilterRecordFields {
  bool hasNumber = false;     // flag 0x80
  uint32_t number = 0;        // as coded: definition + 1, or 0 to discard every filter
  uint32_t blockStart = 0;    // distance of the block from the write position (258 added with flag 0x40)
  bool plus258 = false;
  bool hasLength = false;     // flag 0x20
  uint32_t blockLength = 0;
  uint32_t registerMask = 0;  // flag 0x10 when not 0; bit i sets Ri
  uint32_t registers[7] = {};
  std::vector<uint8_t> code;  // written when not empty (a new definition)
  bool hasData = false;       // flag 0x08
  std::vector<uint8_t> data;
};

class LzStreamBuilder {
 public:
  static constexpr int kTableSize = 404;  // main 299, distance 60, low distance 17, repeat length 28

  // Every symbol of every alphabet gets a code: main 9 bits, distance slots 6, low bits 5, repeat lengths 5.
  static std::vector<uint8_t> UniformLengths();

  // A table header at the next byte boundary. With keepPrevious the lengths are coded as changes to the
  // previous table's; with runLengths repeats and zero runs use codes 16 to 19.
  void Tables(const std::vector<uint8_t>& lengths, bool keepPrevious = false, bool runLengths = false);
  void Tables() { Tables(UniformLengths()); }

  void Literal(uint8_t byte);
  void Literals(const std::vector<uint8_t>& bytes);
  // A main-alphabet symbol with nothing after it.
  void Symbol(uint32_t symbol);
  enum class Low { Explicit, RepeatMark };
  // Symbols 271..298: length is the copied length, distance bonuses included. With Low::RepeatMark the
  // low four bits are sent as mark 16 (they must equal the last low value).
  void Match(uint32_t length, uint32_t distance, Low low = Low::Explicit);
  // Symbols 259..262 with an explicit length slot.
  void RecentMatch(int index, uint32_t length);
  // Symbols 263..270: a two-byte match, distance 1 to 256.
  void ShortMatch(uint32_t distance);
  void RepeatLast();
  // Symbol 256 then the bit 1: new tables follow (call Tables next).
  void NewTables();
  // Symbol 256 then 0 and newTablesNext.
  void EndOfEntry(bool newTablesNext);
  // Symbol 257 and the record.
  void Filter(const FilterRecordFields& record);
  static std::vector<uint8_t> FilterRecordBytes(const FilterRecordFields& record);

  // The stream so far, padded to whole bytes and followed by zero bytes so that a decoder that reads
  // ahead finds defined data.
  std::vector<uint8_t> Finish(size_t padding = 0) const;
  // The stream of one entry of a solid run: Finish, then an empty stream for the next entry, the decoder
  // state (tables, distances, output) carrying on.
  std::vector<uint8_t> TakeEntry();
  BitWriter& Bits() { return bits_; }

  // What the decoder must produce for everything written so far (all entries), bytes before the first
  // output taken as zeros (a fresh window).
  const std::vector<uint8_t>& Expected() const { return expected_; }

 private:
  void PutMain(uint32_t symbol);
  void Copy(uint32_t length, uint32_t distance);
  void Remember(uint32_t length, uint32_t distance);

  BitWriter bits_;
  std::array<uint8_t, kTableSize> previous_{};
  std::vector<CanonicalCode> codes_;  // main, distance, low, repeat length
  uint32_t lastLowBits_ = 0;
  int lowBitsRepeat_ = 0;
  uint32_t recent_[4] = {};
  uint32_t repeatLength_ = 0;
  uint32_t repeatDistance_ = 0;
  std::vector<uint8_t> expected_;
};

class LzDecoder;
class PackedDataPipe;

// Runs one entry of version 29 through the decoder from memory and returns what it wrote into an output
// buffer one byte larger than targetSize.
std::vector<uint8_t> DecodeFromMemory(LzDecoder& decoder, PackedDataPipe& pipe, const std::vector<uint8_t>& stream,
                                      int64_t targetSize, bool solid);
