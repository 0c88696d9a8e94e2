#include "unpack/lz_decoder.h"

#include <string.h>

#include <bit>

#include "platform/error_reporter.h"
#include "platform/large_block.h"
#include "unpack/lz_tables.h"
#include "unpack/packed_data_pipe.h"

namespace {

static_assert(kDistance.base[59] + (1u << kDistance.bits[59]) == LzDecoder::kWindowSize);

// What each table's symbols mean to the decoding loop (the kinds of their entries).
enum MainKind : uint32_t { Literal, LengthMatch, ShortMatch, RecentMatch, RepeatLast, EndOfBlock, FilterRecord };
enum DistanceKind : uint32_t { DistanceDirect, DistanceWithLowBits };
enum LowKind : uint32_t { LowValue, LowRepeatMark };

// The entries carry the base of each length and distance with its extra-bit count, so that a symbol and
// its extra bits give the number in one step.
template <uint32_t kCount>
struct Payloads {
  uint64_t p[kCount];
};
constexpr auto kMainPayloads = [] {
  Payloads<299> t{};
  for (uint32_t s = 0; s < 256; s++) t.p[s] = HuffPayload(s, Literal, 0, false, static_cast<uint8_t>(s));
  t.p[256] = HuffPayload(0, EndOfBlock);
  t.p[257] = HuffPayload(0, FilterRecord);
  t.p[258] = HuffPayload(0, RepeatLast);
  for (uint32_t s = 259; s < 263; s++) t.p[s] = HuffPayload(s - 259, RecentMatch);
  for (uint32_t s = 263; s < 271; s++)
    t.p[s] = HuffPayload(kShortBase[s - 263] + 1u, ShortMatch, kShortBits[s - 263], true);
  for (uint32_t s = 271; s < 299; s++)
    t.p[s] = HuffPayload(kLengthBase[s - 271] + 3u, LengthMatch, kLengthBits[s - 271], true);
  return t;
}();
// Slots up to 9 carry all their extra bits. The bases of the others are multiples of 16: their value is
// the distance over 16 (the extra bits above the low four added), and the low four come from lowDistTable.
constexpr auto kDistancePayloads = [] {
  Payloads<60> t{};
  for (uint32_t s = 0; s < 60; s++) {
    const uint32_t bits = kDistance.bits[s];
    t.p[s] = s <= 9 ? HuffPayload(kDistance.base[s] + 1, DistanceDirect, bits, true)
                    : HuffPayload(kDistance.base[s] >> 4, DistanceWithLowBits, bits > 4 ? bits - 4 : 0, true);
  }
  return t;
}();
static_assert([] {
  for (int s = 10; s < 60; s++)
    if (kDistance.base[s] % 16 != 0) return false;
  return true;
}());
// The low four bits of a long distance, and the mark that repeats the last of them.
constexpr auto kLowPayloads = [] {
  Payloads<17> t{};
  for (uint32_t s = 0; s < 16; s++) t.p[s] = HuffPayload(s, LowValue);
  t.p[16] = HuffPayload(0, LowRepeatMark);
  return t;
}();
constexpr auto kRepeatLengthPayloads = [] {
  Payloads<28> t{};
  for (uint32_t s = 0; s < 28; s++) t.p[s] = HuffPayload(kLengthBase[s] + 2u, 0, kLengthBits[s], true);
  return t;
}();

// Explicit matches are one byte longer from distance 0x2000 on and two bytes from 0x40000 on. Distances
// reach 0x400000 at most, so adding 0x400000 less a threshold carries into bit 22 exactly from it on.
[[gnu::always_inline]] inline uint32_t DistanceBonus(uint32_t distance) {
  constexpr uint32_t kWindow = LzDecoder::kWindowSize;
  return ((distance + (kWindow - 0x2000)) >> 22) + ((distance + (kWindow - 0x40000)) >> 22);
}

// A free window stretch shorter than the longest match forces a flush before the next symbol.
constexpr uint32_t kFlushMargin = 260;
// The longest match: slot 27 with every extra bit, plus 2 for the distance.
constexpr uint32_t kMaxMatch = 260;
// The decoding loop copies matches without masking while a literal, a whole match and the 32 bytes a copy
// may run past its end fit before the window's end.
constexpr uint32_t kFastEnd = LzDecoder::kWindowSize - 1 - kMaxMatch - 32;

// The input bits held in a register, the next bit at the top. After Refill at least 56 bits are valid;
// the bits below them are zeros or the stream's very next bits, which the next Refill ORs in again at the
// same place. Eight-byte loads give the same bits as single bytes would; the reader's slack keeps them
// inside the allocation.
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
  // Consumes an entry's code and extra bits; returns its value plus those bits read as one number, which
  // for a HuffAddsBits entry is its base plus the extra bits. An entry consumes at least one bit.
  uint32_t TakeEntry(uint64_t entry) {
    const uint32_t n = HuffBits(entry);
    // The rotation brings the top n bits to the bottom, where the shift leaves zeros.
    const uint64_t rotated = std::rotl(bits, static_cast<int>(n));
    Skip(n);
    return HuffValue(entry) + static_cast<uint32_t>(rotated - bits);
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
// order, so that a distance shorter than the length repeats its pattern; returns the position after it,
// not masked (beyond the window's end when the copy wrapped).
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
  return dst;
}

// CopyInWindow for a match that ends at least 32 bytes before the window's end, with 1 <= distance <= d's
// position, in whole 16- or 8-byte moves (each reading only bytes already final) that may run up to 31
// bytes past the match's end. Those 32 bytes are saved first and put back: a later match may read them,
// a sound stream once the window has wrapped, a damaged one at any time, and either must find what the
// window holds there.
[[gnu::always_inline]] inline void CopyNearby(uint8_t* d, uint32_t length, uint32_t distance) {
  const uint8_t* s = d - distance;
  uint8_t* const end = d + length;
  uint8_t after[32];
  memcpy(after, end, 32);
  if (distance >= 16) {
    // Two moves whatever the length: lengths up to 32 then take no branch that could go wrong.
    memcpy(d, s, 16);
    memcpy(d + 16, s + 16, 16);
    while (length > 32) {
      d += 16;
      s += 16;
      length -= 16;
      memcpy(d + 16, s + 16, 16);
    }
  } else if (distance >= 8) {
    do {
      memcpy(d, s, 8);
      d += 8;
      s += 8;
    } while (d < end);
  } else if (distance == 1) {
    const uint64_t v = *s * 0x0101010101010101ull;
    do {
      memcpy(d, &v, 8);
      d += 8;
    } while (d < end);
  } else {
    for (uint32_t i = 0; i < length; i++) d[i] = s[i];
  }
  memcpy(end, after, 32);
}

}  // namespace

LzDecoder::LzDecoder(PackedDataPipe* pipe)
    : pipe_(pipe),
      mainTable_(kMainQuickBits, kMainPayloads.p),
      distTable_(kDistanceQuickBits, kDistancePayloads.p),
      lowDistTable_(kLowQuickBits, kLowPayloads.p),
      repeatLenTable_(kRepeatLengthQuickBits, kRepeatLengthPayloads.p),
      lengthCodeTable_(kLengthCodeQuickBits) {
  input_.pipe = pipe;
}

LzDecoder::~LzDecoder() {
  DiscardFilters();
  FreeLargeBlock(window_, kWindowSize);
}

void LzDecoder::AllocateWindow() {
  if (window_ == nullptr) {
    // Zeroed so that matches reaching before the first byte of a run read defined bytes. Small pages
    // first: most archives of a module are small, and a large page is cleared whole at its first touch.
    window_ = static_cast<uint8_t*>(AllocateLargeBlock(kWindowSize, false));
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
    // The tables are cleared when first used without a table read, which usually comes first.
    tablesReady_ = false;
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
  // An output that reaches far into the window takes it on large pages: a few faults where small pages
  // take one per 4 KiB, and fewer misses of the address-translation cache while matches read back.
  if (!largePages_ && targetSize > int64_t{kLargePagesFrom} - int64_t{writePos_}) {
    UseLargePages(window_, kWindowSize);
    largePages_ = true;
  }
  if (!input_.RefillInput()) return;
  if ((!solid || !haveTables_) && !ReadCodeTables()) return;
  for (;;) {
    writePos_ &= kWindowMask;
    if (input_.reader.bytePos > input_.refillBorder && !input_.RefillInput()) break;
    if (FlushDue(writePos_)) {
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

bool LzDecoder::FlushDue(uint32_t writePos) const {
  return ((flushPos_ - writePos) & kWindowMask) < kFlushMargin && flushPos_ != writePos;
}

uint32_t LzDecoder::FastStop(uint32_t writePos) const {
  uint32_t stop = kFastEnd;
  // Before unflushed data, the loop stops where a literal would leave no room for the longest match with
  // a byte to spare: a flush can then neither be due nor be needed to make room.
  if (flushPos_ > writePos) {
    const uint32_t limit = flushPos_ > kMaxMatch + 1 ? flushPos_ - (kMaxMatch + 1) : 0;
    if (limit < stop) stop = limit;
  }
  return stop;
}

// The decoding loop's working state: copied in from the members at the start of DecodeLzSymbols and out
// at its end, held in registers in between (window stores may alias anything, so members would be reloaded
// after every byte).
struct LzLoopState {
  BitWindow in;
  uint8_t* window;
  uint32_t writePos;
  // Below this write position a literal and then any other symbol need neither a flush nor masked copies.
  uint32_t stop;
  uint32_t recent0, recent1, recent2, recent3;
  uint32_t lastLowBits;
  int32_t lowBitsRepeat;
  // Every match that sets the repeat distance also puts it first among the recent ones, so recent0 serves.
  uint32_t repeatLength;
  uint32_t control;  // the kind of the symbol that ended the loop (end of block or filter record)
};

// One symbol, or a literal and the symbol after it. The fast form calls nothing, so that the loop keeps
// its state in registers; it relies on the loop's stop (no flush can be due, no copy reaches the window's
// end). The careful form decodes exactly one symbol, flushes when a long match needs the room and copies
// with masking; the write position may then pass the window's end, and the caller masks it.
template <bool kCareful>
[[gnu::always_inline]] inline bool LzDecoder::DecodeSymbol(LzLoopState& s) {
  BitWindow& in = s.in;
  uint8_t* const window = s.window;
  // Each table is looked up before the refill that its code is consumed after, so that the lookup does not
  // wait for the refill: at least 10 valid bits are left between symbols.
  uint64_t entry = mainTable_.Quick<kMainQuickBits>(in.bits);
  in.Refill();
  if (HuffIs(entry, Literal)) [[likely]] {
    in.Skip(HuffBits(entry));
    window[s.writePos++] = HuffByte(entry);
    if (kCareful) return true;
    // A literal's code leaves at least 41 bits: enough for the main part of any symbol.
    entry = mainTable_.Quick<kMainQuickBits>(in.bits);
    if (HuffIs(entry, Literal)) {
      in.Skip(HuffBits(entry));
      window[s.writePos++] = HuffByte(entry);
      return true;
    }
  }
  uint32_t length, distance;
  for (;;) {
    if (HuffIs(entry, LengthMatch)) [[likely]] {
      length = in.TakeEntry(entry);
      // The distance code with its extra bits and a low-bits code take 44 bits at most.
      uint64_t distEntry = distTable_.Quick<kDistanceQuickBits>(in.bits);
      in.Refill();
      if (!HuffIs(distEntry, DistanceWithLowBits) && HuffIs(distEntry, HuffLongCode)) [[unlikely]]
        distEntry = distTable_.LookupLong(in.Peek16());
      if (HuffIs(distEntry, DistanceWithLowBits)) [[likely]] {
        distance = (in.TakeEntry(distEntry) << 4) + 1;
        if (s.lowBitsRepeat > 0) [[unlikely]] {
          s.lowBitsRepeat--;
        } else {
          uint64_t lowEntry = lowDistTable_.Quick<kLowQuickBits>(in.bits);
          if (!HuffIs(lowEntry, LowValue) && HuffIs(lowEntry, HuffLongCode)) [[unlikely]]
            lowEntry = lowDistTable_.LookupLong(in.Peek16());
          in.Skip(HuffBits(lowEntry));
          if (HuffIs(lowEntry, LowValue)) [[likely]]
            s.lastLowBits = HuffValue(lowEntry);
          else
            s.lowBitsRepeat = 15;
        }
        distance += s.lastLowBits;
      } else {
        distance = in.TakeEntry(distEntry);
      }
      length += DistanceBonus(distance);
      s.recent3 = s.recent2;
      s.recent2 = s.recent1;
      s.recent1 = s.recent0;
      s.recent0 = distance;
      s.repeatLength = length;
      break;
    }
    const uint32_t kind = HuffKind(entry);
    if (kind == Literal) {
      // Only after a long code's lookup.
      in.Skip(HuffBits(entry));
      window[s.writePos++] = HuffByte(entry);
      return true;
    }
    if (kind == ShortMatch) {
      distance = in.TakeEntry(entry);
      length = 2;
      s.recent3 = s.recent2;
      s.recent2 = s.recent1;
      s.recent1 = s.recent0;
      s.recent0 = distance;
      s.repeatLength = 2;
      break;
    }
    if (kind == RecentMatch) {
      in.Skip(HuffBits(entry));
      switch (HuffValue(entry)) {
        case 0:
          distance = s.recent0;
          break;
        case 1:
          distance = s.recent1;
          s.recent1 = s.recent0;
          break;
        case 2:
          distance = s.recent2;
          s.recent2 = s.recent1;
          s.recent1 = s.recent0;
          break;
        default:
          distance = s.recent3;
          s.recent3 = s.recent2;
          s.recent2 = s.recent1;
          s.recent1 = s.recent0;
          break;
      }
      s.recent0 = distance;
      uint64_t lengthEntry = repeatLenTable_.Quick<kRepeatLengthQuickBits>(in.bits);
      in.Refill();
      if (!HuffIs(lengthEntry, 0)) [[unlikely]] lengthEntry = repeatLenTable_.LookupLong(in.Peek16());
      length = in.TakeEntry(lengthEntry);
      s.repeatLength = length;
      break;
    }
    if (kind == RepeatLast) {
      in.Skip(HuffBits(entry));
      if (s.repeatLength == 0) return true;
      length = s.repeatLength;
      distance = s.recent0;
      break;
    }
    if (kind == HuffLongCode) {
      entry = mainTable_.LookupLong(in.Peek16());
      continue;
    }
    // End of block and filter record are handled outside the loop.
    in.Skip(HuffBits(entry));
    s.control = kind;
    return false;
  }
  if (kCareful) {
    if (length >= kFlushMargin) [[unlikely]] {
      writePos_ = s.writePos;
      MakeRoom(length);
    }
    s.writePos = CopyInWindow(window, s.writePos, length, distance);
  } else if (distance - 1 < s.writePos) [[likely]] {
    CopyNearby(window + s.writePos, length, distance);
    s.writePos += length;
  } else {
    // The source wraps around the window's start, or the distance is 0.
    for (uint32_t src = s.writePos - distance; length != 0; length--)
      window[s.writePos++] = window[src++ & kWindowMask];
  }
  return true;
}

bool LzDecoder::DecodeLzSymbols() {
  if (!tablesReady_) [[unlikely]] ClearTables();
  const uint8_t* const buffer = input_.reader.buffer;
  LzLoopState s;
  s.in.next = buffer + input_.reader.bytePos;
  s.in.Refill();
  s.in.Skip(static_cast<uint32_t>(input_.reader.bitPos));
  s.window = window_;
  s.writePos = writePos_;
  s.stop = FastStop(writePos_);
  s.recent0 = recentDistances_[0];
  s.recent1 = recentDistances_[1];
  s.recent2 = recentDistances_[2];
  s.recent3 = recentDistances_[3];
  s.lastLowBits = lastLowBits_;
  s.lowBitsRepeat = lowBitsRepeat_;
  s.repeatLength = repeatLength_;
  s.control = 0;
  // The fast loop leaves a little before the input border (by up to the bytes the register holds), so that
  // every bit it reads comes from valid input; from there each symbol is preceded by the exact check and,
  // past the border, the refill that the entry loop would make.
  const uint8_t* inputStop = buffer + input_.refillBorder;
  bool inputFailed = false;

  // The entry loop has made the checks for the first symbol, which may lie beyond the loop's own stops.
  bool careful = true;
  for (;;) {
    bool more;
    if (careful) {
      more = DecodeSymbol<true>(s);
      s.writePos &= kWindowMask;
      // A wrap moves the write position before data not yet flushed, which the stop taken at the window's
      // end knows nothing of: a stale stop would let the fast loop write over that data.
      s.stop = FastStop(s.writePos);
    } else {
      do {
        more = DecodeSymbol<false>(s);
      } while (more && s.writePos < s.stop && s.in.next <= inputStop);
    }
    if (!more) break;
    // The same checks as the entry loop makes before each symbol, in its order: the input border, then a
    // nearly full window.
    careful = false;
    if (s.in.next > inputStop) {
      const uint32_t position = s.in.Position(buffer);
      if (static_cast<int32_t>(position >> 3) > input_.refillBorder) {
        input_.reader.bytePos = static_cast<int32_t>(position >> 3);
        input_.reader.bitPos = static_cast<int32_t>(position & 7);
        if (!input_.RefillInput()) {
          inputFailed = true;
          break;
        }
        // The unread bytes may have moved to the buffer's start.
        s.in = BitWindow{};
        s.in.next = buffer + input_.reader.bytePos;
        s.in.Refill();
        s.in.Skip(static_cast<uint32_t>(input_.reader.bitPos));
        inputStop = buffer + input_.refillBorder;
      }
      careful = s.in.next > inputStop;
    }
    if (s.writePos >= s.stop) {
      if (FlushDue(s.writePos)) break;
      s.stop = FastStop(s.writePos);
      // Near the window's end.
      careful |= s.writePos >= s.stop;
    }
    careful |= carefulOnly;
  }
  const uint32_t position = s.in.Position(buffer);
  input_.reader.bytePos = static_cast<int32_t>(position >> 3);
  input_.reader.bitPos = static_cast<int32_t>(position & 7);
  writePos_ = s.writePos;
  recentDistances_[0] = s.recent0;
  recentDistances_[1] = s.recent1;
  recentDistances_[2] = s.recent2;
  recentDistances_[3] = s.recent3;
  lastLowBits_ = s.lastLowBits;
  lowBitsRepeat_ = s.lowBitsRepeat;
  repeatLength_ = s.repeatLength;
  repeatDistance_ = s.recent0;
  if (inputFailed) return false;
  if (s.control == EndOfBlock) return ReadBlockEnd();
  if (s.control == FilterRecord) return ReadFilterCode();
  return true;
}

void LzDecoder::ClearTables() {
  // The code-length table is always built before it is read, so its contents never show.
  mainTable_.Clear();
  distTable_.Clear();
  lowDistTable_.Clear();
  repeatLenTable_.Clear();
  tablesReady_ = true;
}

bool LzDecoder::DecodePpmStep() {
  // The plain bytes come as one run, up to where the entry loop would flush (fewer than kFlushMargin bytes
  // before unflushed data) or wrap: every byte lands where the loop would have put it one by one.
  const uint32_t ahead = (flushPos_ - writePos_) & kWindowMask;
  uint32_t room = ahead == 0 ? kWindowSize - kFlushMargin : ahead > kFlushMargin ? ahead - kFlushMargin : 1;
  if (room > kWindowSize - writePos_) room = kWindowSize - writePos_;
  uint32_t stored;
  const PpmModel::RunEnd end = ppm_.DecodeRun(window_ + writePos_, room, escapeByte_, stored);
  writePos_ += stored;
  if (end == PpmModel::RunEnd::Damaged) {
    ppm_.ResetAfterError();
    blockKind_ = LzBlock;
    return false;
  }
  if (end == PpmModel::RunEnd::Paused) return true;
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

  ReadLengthCode();
  uint8_t lengths[404];
  if (!ReadSymbolLengths(lengths)) return false;
  haveTables_ = true;
  if (reader.bytePos > input_.fillEnd) return false;
  mainTable_.Build(lengths, 299);
  distTable_.Build(lengths + 299, 60);
  lowDistTable_.Build(lengths + 359, 17);
  repeatLenTable_.Build(lengths + 376, 28);
  tablesReady_ = true;
  memcpy(previousLengths_, lengths, sizeof(previousLengths_));
  return true;
}

void LzDecoder::ReadLengthCode() {
  BitReader& reader = input_.reader;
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
}

bool LzDecoder::ReadSymbolLengths(uint8_t* lengths) {
  // The 404 lengths are read through a register view of the input; the reader is brought up to date
  // around each refill.
  BitReader& reader = input_.reader;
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
    // Looked up before the refill, which then does not delay it: a code and its extra bits take 22 bits
    // at most, so at least 34 are left from the last refill.
    uint64_t entry = lengthCodeTable_.Quick<kLengthCodeQuickBits>(in.bits);
    in.Refill();
    if (!HuffIs(entry, 0)) [[unlikely]] entry = lengthCodeTable_.LookupLong(in.Peek16());
    in.Skip(HuffBits(entry));
    const uint32_t n = HuffValue(entry);
    if (n < 16) {
      lengths[i] = static_cast<uint8_t>((n + previousLengths_[i]) & 15);
      i++;
      continue;
    }
    uint32_t count = (n & 1) == 0 ? 3 + in.Take(3) : 11 + in.Take(7);
    if (count > 404 - i) count = 404 - i;
    // A repeat at the very first position has nothing to repeat; it repeats zeros.
    const uint8_t value = n < 18 && i > 0 ? lengths[i - 1] : 0;
    for (const uint32_t end = i + count; i < end; i++) lengths[i] = value;
  }
  settle();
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
