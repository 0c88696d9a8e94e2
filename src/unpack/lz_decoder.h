// The decoder of unpack versions 29 and 36: LZ77 over a 4 MB window with Huffman-coded symbols, switchable
// block by block to PPM, with filters run over ranges of the output before it is written.
#pragma once

#include <stdint.h>

#include "platform/grow_array.h"
#include "unpack/bit_reader.h"
#include "unpack/filter_records.h"
#include "unpack/filter_vm.h"
#include "unpack/huff_table.h"
#include "unpack/ppm_model.h"

class PackedDataPipe;
struct LzLoopState;

class LzDecoder {
 public:
  static constexpr uint32_t kWindowSize = 0x400000;
  static constexpr uint32_t kWindowMask = kWindowSize - 1;

  explicit LzDecoder(PackedDataPipe* pipe);
  ~LzDecoder();
  LzDecoder(const LzDecoder&) = delete;
  LzDecoder& operator=(const LzDecoder&) = delete;

  // Once, right after construction: the window (running out of memory ends the run) and a non-solid start.
  void AllocateWindow();
  // Decodes one entry into the pipe. Versions other than 29 and 36 produce nothing. A solid entry continues
  // the window, tables, distances, filters and PPM model of the previous one.
  void Run(int unpackVersion, bool solid);

  // The entry's unpacked size, set before each Run; output beyond it is never written.
  int64_t targetSize = 0;
  // Bytes handed to the output for the current entry (counting bytes cut off at targetSize).
  int64_t producedSize = 0;
  // Every symbol through the careful path, which checks the window and the input before each one: the
  // plain twin that tests and fuzzing compare the fast loop with. The output is the same either way.
  bool carefulOnly = false;

 private:
  enum BlockKind : int { LzBlock = 0, PpmBlock = 1 };

  void StartFile(bool solid);
  void DecodeEntry(bool solid);
  // Decodes LZ symbols while the input and the window have room; false when the entry's decoding ends.
  bool DecodeLzSymbols();
  template <bool kCareful>
  bool DecodeSymbol(LzLoopState& state);
  // One step of a PPM block; false when the entry's decoding ends.
  bool DecodePpmStep();
  bool ReadCodeTables();
  // The 20 lengths of the code that codes the symbol lengths, and its table.
  void ReadLengthCode();
  // The 404 symbol lengths of the four tables, each added to the previous block's; false when the input ends.
  bool ReadSymbolLengths(uint8_t* lengths);
  void ClearTables();
  bool ReadBlockEnd();
  void CopyMatch(uint32_t length, uint32_t distance);
  // Fewer than 260 bytes are free before unflushed data: the window must be flushed before the next symbol.
  bool FlushDue(uint32_t writePos) const;
  // The write position below which the decoding loop needs neither that flush nor masked copies.
  uint32_t FastStop(uint32_t writePos) const;
  // Flushes first when writing length bytes would reach data not yet flushed.
  void MakeRoom(uint32_t length);
  void FlushWindow();
  void EmitRange(uint32_t start, uint32_t end);
  void Emit(const uint8_t* data, uint32_t size);

  // Filter records and the flush with filters (filter_records.cpp).
  bool ReadFilterCode();
  bool ReadFilterCodePpm();
  bool AddFilter(uint32_t firstByte, const uint8_t* bytes, uint32_t length);
  void DiscardFilters();
  void FlushWithFilters();
  // Runs one scheduled run over the block already in the machine's memory.
  void RunFilter(FilterEntry& run);

  PackedInput input_;
  PackedDataPipe* pipe_;
  uint8_t* window_ = nullptr;
  // Output reaching beyond this window position makes the window worth large pages.
  static constexpr uint32_t kLargePagesFrom = 512 * 1024;
  bool largePages_ = false;
  uint32_t writePos_ = 0;
  uint32_t flushPos_ = 0;
  int blockKind_ = LzBlock;
  bool haveTables_ = false;

  // Quick-table sizes: small alphabets have short codes, and smaller tables are quicker to fill.
  static constexpr uint32_t kMainQuickBits = 10;
  static constexpr uint32_t kDistanceQuickBits = 9;
  static constexpr uint32_t kLowQuickBits = 7;
  static constexpr uint32_t kRepeatLengthQuickBits = 8;
  static constexpr uint32_t kLengthCodeQuickBits = 7;
  HuffTable mainTable_;
  HuffTable distTable_;
  HuffTable lowDistTable_;
  HuffTable repeatLenTable_;
  HuffTable lengthCodeTable_;
  // The four decoding tables hold a table read or the cleared state. A non-solid start leaves them to be
  // cleared when symbols are decoded before any table read, which seldom happens.
  bool tablesReady_ = false;
  uint8_t previousLengths_[404] = {};

  uint32_t recentDistances_[4] = {};
  uint32_t repeatDistance_ = 0;
  uint32_t repeatLength_ = 0;
  uint32_t lastLowBits_ = 0;
  int32_t lowBitsRepeat_ = 0;
  int escapeByte_ = 2;
  PpmModel ppm_;

  FilterVm vm_;
  GrowArray<FilterEntry*> definitions_;
  GrowArray<FilterEntry*> scheduled_;  // in stream order; a finished run leaves a null slot
  GrowArray<uint32_t> lastBlockLengths_;
  uint32_t lastDefinition_ = 0;
  BitReader recordReader_;             // the bytes of the filter record being parsed
  GrowArray<uint8_t> recordBytes_;
};
