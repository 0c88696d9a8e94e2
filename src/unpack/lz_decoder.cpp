#include "unpack/lz_decoder.h"

#include <stdlib.h>
#include <string.h>

#include <bit>

#include "extract/error_reporter.h"
#include "unpack/packed_data_pipe.h"

namespace {

// Length slots of symbols 271..298 and of the repeat-length table.
constexpr uint8_t kLengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                     24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
constexpr uint8_t kLengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                     2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
// Two-byte matches of symbols 263..270.
constexpr uint8_t kShortBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
constexpr uint8_t kShortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// Bits that follow each symbol of the main alphabet (length or short-distance extras), each distance slot
// (its extra bits above the four low ones, or all of them for slots 0 to 9) and each repeat-length slot.
constexpr auto kMainExtra = [] {
  struct { uint8_t n[299]; } t{};
  for (int s = 263; s < 271; s++) t.n[s] = kShortBits[s - 263];
  for (int s = 271; s < 299; s++) t.n[s] = kLengthBits[s - 271];
  return t;
}();

// The 60 distance slots: 4 without extra bits, 2 for each of 1..15 bits, 14 with 16 bits and 12 with 18
// bits, bases accumulating so that the last slot ends exactly at the window size.
struct DistanceSlots {
  uint32_t base[60];
  uint8_t bits[60];
};
constexpr DistanceSlots MakeDistanceSlots() {
  constexpr uint8_t kSlotsPerBitCount[19] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 14, 0, 12};
  DistanceSlots slots{};
  uint32_t sum = 0;
  int slot = 0;
  for (int b = 0; b < 19; b++) {
    for (int k = 0; k < kSlotsPerBitCount[b]; k++, slot++) {
      slots.base[slot] = sum;
      slots.bits[slot] = static_cast<uint8_t>(b);
      sum += 1u << b;
    }
  }
  return slots;
}
constexpr DistanceSlots kDistance = MakeDistanceSlots();
static_assert(kDistance.base[59] + (1u << kDistance.bits[59]) == LzDecoder::kWindowSize);
static_assert(kDistance.base[34] == 131072 && kDistance.base[48] == 1048576);
constexpr auto kDistExtra = [] {
  struct { uint8_t n[60]; } t{};
  for (int s = 0; s < 60; s++) t.n[s] = s <= 9 ? kDistance.bits[s] : kDistance.bits[s] > 4 ? kDistance.bits[s] - 4 : 0;
  return t;
}();

// A free window stretch shorter than the longest match forces a flush before the next symbol.
constexpr uint32_t kFlushMargin = 260;

// The input bits held in a register, the next bit at the top. After Refill at least 56 bits are valid;
// the bits below them are zeros, which the next Refill replaces. Eight-byte loads give the same bits as
// single bytes would; the reader's slack keeps them inside the allocation.
struct BitWindow {
  const uint8_t* next;  // the first byte not yet in the register
  uint64_t bits = 0;
  uint32_t count = 0;   // valid bits in the register

  void Refill() {
    uint64_t v;
    memcpy(&v, next, 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    bits |= v >> count;
    next += (63 - count) >> 3;
    count |= 56;
  }
  uint32_t Peek16() const { return static_cast<uint32_t>(bits >> 48); }
  // n from 1 to 32.
  uint32_t Take(uint32_t n) {
    const uint32_t v = static_cast<uint32_t>(bits >> (64 - n));
    Skip(n);
    return v;
  }
  void Skip(uint32_t n) {
    bits <<= n;
    count -= n;
  }
  // Consumes the code of a table's Lookup word and the extra bits that follow it; returns those bits.
  uint32_t TakeCode(uint32_t entry) {
    const uint32_t extra = entry >> 24;
    const uint32_t total = ((entry >> 16) & 0xFF) + extra;
    const uint32_t v = static_cast<uint32_t>(bits >> (64 - total)) & ((1u << extra) - 1);
    Skip(total);
    return v;
  }
  // Bits consumed from the start of the buffer.
  uint32_t Position(const uint8_t* buffer) const { return static_cast<uint32_t>(next - buffer) * 8 - count; }
};

// Copies n >= 2 bytes between ranges that do not overlap, in whole 16-, 8- or 4-byte moves; the last move
// ends exactly at the end, rewriting some bytes with the values they already got.
[[gnu::always_inline]] inline void CopyApart(uint8_t* d, const uint8_t* s, uint32_t n) {
  if (n >= 16) {
    uint32_t i = 0;
    for (; i + 16 <= n; i += 16) memcpy(d + i, s + i, 16);
    if (i < n) memcpy(d + n - 16, s + n - 16, 16);
  } else if (n >= 8) {
    memcpy(d, s, 8);
    memcpy(d + n - 8, s + n - 8, 8);
  } else if (n >= 4) {
    memcpy(d, s, 4);
    memcpy(d + n - 4, s + n - 4, 4);
  } else {
    d[0] = s[0];
    d[1] = s[1];
    d[n - 1] = s[n - 1];
  }
}

// Copies length bytes from distance bytes back, with the result of a byte-by-byte copy in increasing
// order, so that a distance shorter than the length repeats its pattern; returns the position after it.
[[gnu::always_inline]] inline uint32_t CopyInWindow(uint8_t* window, uint32_t dst, uint32_t length, uint32_t distance) {
  uint32_t src = dst - distance;
  const uint32_t limit = LzDecoder::kWindowSize - length;
  if (src <= limit && dst <= limit) {
    // Neither range touches the window's end: no masking.
    uint8_t* d = window + dst;
    const uint8_t* s = window + src;
    if (length <= distance && length >= 2) {
      CopyApart(d, s, length);
    } else if (distance >= 8) {
      // Each 8-byte move reads bytes that are already final; the last one ends exactly at the end.
      uint32_t done = 0;
      do {
        memcpy(d + done, s + done, 8);
        done += 8;
      } while (done + 8 <= length);
      if (done < length) memcpy(d + length - 8, s + length - 8, 8);
    } else if (distance == 1) {
      memset(d, *s, length);
    } else {
      for (uint32_t i = 0; i < length; i++) d[i] = s[i];
    }
    return dst + length;
  }
  for (; length != 0; length--) {
    window[dst & LzDecoder::kWindowMask] = window[src & LzDecoder::kWindowMask];
    dst++;
    src++;
  }
  return dst & LzDecoder::kWindowMask;
}

}  // namespace

LzDecoder::LzDecoder(PackedDataPipe* pipe) : pipe_(pipe) { input_.pipe = pipe; }

LzDecoder::~LzDecoder() {
  DiscardFilters();
  free(window_);
}

void LzDecoder::AllocateWindow() {
  if (window_ == nullptr) {
    // Zeroed so that matches reaching before the first byte of a run read defined bytes.
    window_ = static_cast<uint8_t*>(calloc(kWindowSize, 1));
    if (window_ == nullptr) errorReporter.ReportNoMemory();
  }
  StartFile(false);
}

void LzDecoder::Run(int unpackVersion, bool solid) {
  if (unpackVersion == 29 || unpackVersion == 36) DecodeEntry(solid);
}

void LzDecoder::StartFile(bool solid) {
  if (!solid) {
    haveTables_ = false;
    memset(recentDistances_, 0, sizeof(recentDistances_));
    repeatDistance_ = 0;
    repeatLength_ = 0;
    memset(previousLengths_, 0, sizeof(previousLengths_));
    mainTable_.Clear();
    distTable_.Clear();
    lowDistTable_.Clear();
    repeatLenTable_.Clear();
    lengthCodeTable_.Clear();
    writePos_ = 0;
    flushPos_ = 0;
    escapeByte_ = 2;
    blockKind_ = LzBlock;
    DiscardFilters();
  }
  input_.Restart();
  producedSize = 0;
}

void LzDecoder::DecodeEntry(bool solid) {
  StartFile(solid);
  if (!input_.RefillInput()) return;
  if ((!solid || !haveTables_) && !ReadCodeTables()) return;
  for (;;) {
    writePos_ &= kWindowMask;
    if (input_.reader.bytePos > input_.refillBorder && !input_.RefillInput()) break;
    if (((flushPos_ - writePos_) & kWindowMask) < kFlushMargin && flushPos_ != writePos_) {
      FlushWindow();
      if (producedSize > targetSize) return;
    }
    if (blockKind_ == PpmBlock) {
      if (!DecodePpmStep()) break;
    } else {
      if (!DecodeLzSymbols()) break;
    }
  }
  FlushWindow();
}

bool LzDecoder::DecodeLzSymbols() {
  // The state lives in locals: window stores may alias anything, so members would be reloaded per byte.
  uint8_t* const window = window_;
  const uint8_t* const buffer = input_.reader.buffer;
  BitWindow in;
  in.next = buffer + input_.reader.bytePos;
  in.Refill();
  in.Skip(static_cast<uint32_t>(input_.reader.bitPos));
  // The loop leaves a little before the input border (up to the eight bytes the register may hold);
  // the entry loop then makes the exact check.
  const intptr_t border = input_.refillBorder;
  // 0 < (flushPos - writePos) & mask < kFlushMargin, the window's flush condition, as one comparison.
  uint32_t flushPosLess1 = flushPos_ - 1;
  uint32_t writePos = writePos_;
  uint32_t recent0 = recentDistances_[0], recent1 = recentDistances_[1];
  uint32_t recent2 = recentDistances_[2], recent3 = recentDistances_[3];
  uint32_t lastLowBits = lastLowBits_;
  int32_t lowBitsRepeat = lowBitsRepeat_;
  // Every match that sets the repeat distance also puts it first among the recent ones, so recent0 serves.
  uint32_t repeatLength = repeatLength_;
  uint32_t symbol;

  for (;;) {
    // 56 bits cover a length symbol and its extra bits; the distance part refills once more.
    in.Refill();
    const uint32_t entry = mainTable_.Lookup(in.Peek16());
    symbol = entry & 0xFFFF;
    if (symbol < 256) {
      in.Skip((entry >> 16) & 0xFF);
      window[writePos++] = static_cast<uint8_t>(symbol);
    } else if (symbol >= 271) {
      uint32_t length = kLengthBase[symbol - 271] + 3u + in.TakeCode(entry);
      in.Refill();
      const uint32_t distEntry = distTable_.Lookup(in.Peek16());
      const uint32_t distSlot = distEntry & 0xFFFF;
      uint32_t distance = kDistance.base[distSlot] + 1;
      if (distSlot <= 9) {
        distance += in.TakeCode(distEntry);
      } else {
        distance += in.TakeCode(distEntry) << 4;
        if (lowBitsRepeat > 0) {
          lowBitsRepeat--;
          distance += lastLowBits;
        } else {
          const uint32_t lowEntry = lowDistTable_.Lookup(in.Peek16());
          in.Skip((lowEntry >> 16) & 0xFF);
          const uint32_t low = lowEntry & 0xFFFF;
          if (low == 16) {
            lowBitsRepeat = 15;
            distance += lastLowBits;
          } else {
            distance += low;
            lastLowBits = low;
          }
        }
      }
      if (distance >= 0x2000) {
        length++;
        if (distance >= 0x40000) length++;
      }
      recent3 = recent2;
      recent2 = recent1;
      recent1 = recent0;
      recent0 = distance;
      repeatLength = length;
      if (length >= kFlushMargin) [[unlikely]] {
        writePos_ = writePos;
        MakeRoom(length);
        flushPosLess1 = flushPos_ - 1;
      }
      writePos = CopyInWindow(window, writePos, length, distance);
    } else if (symbol >= 263) {
      const uint32_t distance = kShortBase[symbol - 263] + 1u + in.TakeCode(entry);
      recent3 = recent2;
      recent2 = recent1;
      recent1 = recent0;
      recent0 = distance;
      repeatLength = 2;
      writePos = CopyInWindow(window, writePos, 2, distance);
    } else if (symbol >= 259) {
      in.Skip((entry >> 16) & 0xFF);
      uint32_t distance;
      switch (symbol - 259) {
        case 0:
          distance = recent0;
          break;
        case 1:
          distance = recent1;
          recent1 = recent0;
          break;
        case 2:
          distance = recent2;
          recent2 = recent1;
          recent1 = recent0;
          break;
        default:
          distance = recent3;
          recent3 = recent2;
          recent2 = recent1;
          recent1 = recent0;
          break;
      }
      recent0 = distance;
      const uint32_t lengthEntry = repeatLenTable_.Lookup(in.Peek16());
      const uint32_t length = kLengthBase[lengthEntry & 0xFFFF] + 2u + in.TakeCode(lengthEntry);
      repeatLength = length;
      writePos = CopyInWindow(window, writePos, length, distance);
    } else if (symbol == 258) {
      in.Skip((entry >> 16) & 0xFF);
      if (repeatLength >= kFlushMargin) [[unlikely]] {
        writePos_ = writePos;
        MakeRoom(repeatLength);
        flushPosLess1 = flushPos_ - 1;
      }
      if (repeatLength != 0) writePos = CopyInWindow(window, writePos, repeatLength, recent0);
    } else {
      in.Skip((entry >> 16) & 0xFF);
      break;  // 256 (end of block) and 257 (filter record) are handled outside the fast loop
    }
    writePos &= kWindowMask;
    // The same stops as the entry loop makes before each symbol: the input border and a nearly full window.
    if (in.next - buffer > border) break;
    if (((flushPosLess1 - writePos) & kWindowMask) < kFlushMargin - 1) break;
  }
  const uint32_t position = in.Position(buffer);
  input_.reader.bytePos = static_cast<int32_t>(position >> 3);
  input_.reader.bitPos = static_cast<int32_t>(position & 7);
  writePos_ = writePos;
  recentDistances_[0] = recent0;
  recentDistances_[1] = recent1;
  recentDistances_[2] = recent2;
  recentDistances_[3] = recent3;
  lastLowBits_ = lastLowBits;
  lowBitsRepeat_ = lowBitsRepeat;
  repeatLength_ = repeatLength;
  repeatDistance_ = recent0;
  if (symbol == 256) return ReadBlockEnd();
  if (symbol == 257) return ReadFilterCode();
  return true;
}

bool LzDecoder::DecodePpmStep() {
  const int byte = ppm_.NextByte();
  if (byte < 0) {
    ppm_.ResetAfterError();
    blockKind_ = LzBlock;
    return false;
  }
  if (byte != escapeByte_) {
    window_[writePos_++] = static_cast<uint8_t>(byte);
    return true;
  }
  // The escape byte introduces a control code; the escape byte as data is coded with any unused code.
  switch (const int code = ppm_.NextByte()) {
    case 0:
      return ReadCodeTables();
    case 2:
    case -1:
      return false;  // end of the entry's data
    case 3:
      return ReadFilterCodePpm();
    case 4: {
      const int high = ppm_.NextByte();
      const int middle = ppm_.NextByte();
      const int low = ppm_.NextByte();
      const int length = ppm_.NextByte();
      if (high < 0 || middle < 0 || low < 0 || length < 0) return false;
      CopyMatch(static_cast<uint32_t>(length) + 32, static_cast<uint32_t>(high << 16 | middle << 8 | low) + 2);
      return true;
    }
    case 5: {
      const int length = ppm_.NextByte();
      if (length < 0) return false;
      CopyMatch(static_cast<uint32_t>(length) + 4, 1);
      return true;
    }
    default:
      (void)code;
      window_[writePos_++] = static_cast<uint8_t>(escapeByte_);
      return true;
  }
}

bool LzDecoder::ReadBlockEnd() {
  BitReader& reader = input_.reader;
  const uint32_t peek = reader.Peek16();
  bool newTables;
  bool endOfEntry;
  if (peek & 0x8000) {
    reader.Skip(1);
    newTables = true;
    endOfEntry = false;
  } else {
    reader.Skip(2);
    newTables = (peek & 0x4000) != 0;
    endOfEntry = true;
  }
  haveTables_ = !newTables;
  if (endOfEntry) return false;
  return ReadCodeTables();
}

bool LzDecoder::ReadCodeTables() {
  BitReader& reader = input_.reader;
  if (reader.bytePos > input_.fillEnd - 25 && !input_.RefillInput()) return false;
  reader.AlignToByte();
  const uint32_t head = reader.Peek16();
  if (head & 0x8000) {
    blockKind_ = PpmBlock;
    return ppm_.StartBlock(input_, escapeByte_);
  }
  blockKind_ = LzBlock;
  lastLowBits_ = 0;
  lowBitsRepeat_ = 0;
  if ((head & 0x4000) == 0) memset(previousLengths_, 0, sizeof(previousLengths_));
  reader.Skip(2);

  uint8_t codeLengths[20];
  for (uint32_t i = 0; i < 20;) {
    const uint32_t v = reader.ReadBits(4);
    if (v != 15) {
      codeLengths[i++] = static_cast<uint8_t>(v);
      continue;
    }
    const uint32_t zeros = reader.ReadBits(4);
    if (zeros == 0) {
      codeLengths[i++] = 15;
    } else {
      for (uint32_t k = zeros + 2; k > 0 && i < 20; k--) codeLengths[i++] = 0;
    }
  }
  lengthCodeTable_.Build(codeLengths, 20);

  // The 404 lengths are read through a register view of the input; the reader is brought up to date
  // around each refill.
  uint8_t lengths[404];
  const uint8_t* buffer = reader.buffer;
  BitWindow in;
  auto view = [&] {
    in = BitWindow{};
    in.next = buffer + reader.bytePos;
    in.Refill();
    in.Skip(static_cast<uint32_t>(reader.bitPos));
  };
  auto settle = [&] {
    const uint32_t position = in.Position(buffer);
    reader.bytePos = static_cast<int32_t>(position >> 3);
    reader.bitPos = static_cast<int32_t>(position & 7);
  };
  view();
  for (uint32_t i = 0; i < 404;) {
    if (static_cast<int32_t>(in.Position(buffer) >> 3) > input_.fillEnd - 5) {
      settle();
      if (!input_.RefillInput()) return false;
      view();
    }
    in.Refill();
    const uint32_t entry = lengthCodeTable_.Lookup(in.Peek16());
    in.Skip((entry >> 16) & 0xFF);
    const uint32_t n = entry & 0xFFFF;
    if (n < 16) {
      lengths[i] = static_cast<uint8_t>((n + previousLengths_[i]) & 15);
      i++;
    } else if (n < 18) {
      uint32_t count = n == 16 ? 3 + in.Take(3) : 11 + in.Take(7);
      // At the very first position there is nothing to repeat; zeros are repeated.
      const uint8_t value = i > 0 ? lengths[i - 1] : 0;
      for (; count > 0 && i < 404; count--) lengths[i++] = value;
    } else {
      uint32_t count = n == 18 ? 3 + in.Take(3) : 11 + in.Take(7);
      for (; count > 0 && i < 404; count--) lengths[i++] = 0;
    }
  }
  settle();
  haveTables_ = true;
  if (reader.bytePos > input_.fillEnd) return false;
  mainTable_.Build(lengths, 299, kMainExtra.n);
  distTable_.Build(lengths + 299, 60, kDistExtra.n);
  lowDistTable_.Build(lengths + 359, 17);
  repeatLenTable_.Build(lengths + 376, 28, kLengthBits);
  memcpy(previousLengths_, lengths, sizeof(previousLengths_));
  return true;
}

void LzDecoder::CopyMatch(uint32_t length, uint32_t distance) {
  MakeRoom(length);
  writePos_ = CopyInWindow(window_, writePos_, length, distance);
}

void LzDecoder::MakeRoom(uint32_t length) {
  // The entry loop flushes once fewer than 260 bytes are free, which a PPM match of up to 287 bytes, or a
  // 260-byte match into exactly 260 free bytes, would not respect: the first would overwrite data not yet
  // written out, the second would leave a full window that looks empty and is never written out.
  if (flushPos_ != writePos_ && ((flushPos_ - writePos_) & kWindowMask) <= length) FlushWindow();
}

void LzDecoder::FlushWindow() {
  if (scheduled_.Size() != 0) {
    FlushWithFilters();
    return;
  }
  EmitRange(flushPos_, writePos_);
  flushPos_ = writePos_;
}

void LzDecoder::EmitRange(uint32_t start, uint32_t end) {
  if (start > end) {
    Emit(window_ + start, kWindowSize - start);
    Emit(window_, end);
  } else {
    Emit(window_ + start, end - start);
  }
}

void LzDecoder::Emit(const uint8_t* data, uint32_t size) {
  if (producedSize < targetSize) {
    const int64_t room = targetSize - producedSize;
    const uint32_t count = room < size ? static_cast<uint32_t>(room) : size;
    if (count != 0) pipe_->WriteUnpacked(data, count);
    producedSize += size;
  }
}
