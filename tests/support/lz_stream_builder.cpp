/*
 * Symbols go into the bit stream while a model of the decoder moves along with them: recent
 * distances, the last match, the low-bit repeat and the expected output. Tables must come before
 * the first symbol and again after NewTables, since it makes the codes that the other methods
 * write. DecodeFromMemory runs a real decoder over a finished stream, and its result can be
 * compared with Expected.
 */
#include "lz_stream_builder.h"

#include "unpack/lz_decoder.h"
#include "unpack/lz_tables.h"
#include "unpack/packed_data_pipe.h"

#include <stdio.h>
#include <stdlib.h>

namespace {

[[noreturn]] void Fail(const char* what) {
  fprintf(stderr, "LzStreamBuilder: %s\n", what);
  abort();
}

int LengthSlot(uint32_t value) {
  for (int i = 27; i >= 0; i--)
    if (value >= kLengthBase[i]) {
      // Put would silently drop the excess bits. A length that is too short also ends here,
      // because the caller's subtraction wraps to a huge value.
      if (value - kLengthBase[i] >= (1u << kLengthBits[i])) Fail("length out of range");
      return i;
    }
  Fail("length out of range");
}

// The length-code alphabet: all 20 codes of 5 bits.
const std::vector<uint8_t> kLengthCodeLengths(20, 5);

}  // namespace

// Lengths {2, 1, 2} give the codes 10, 0 and 11: the one-bit code takes the lower half of the
// 16-bit space, and the two others share the rest. A code may leave space unused but not exceed
// it.
CanonicalCode::CanonicalCode(const std::vector<uint8_t>& list) : codes(list.size()), lengths(list) {
  // Codes of each length start where the shorter ones end, left-justified in 16 bits, in symbol order.
  uint32_t next = 0;
  for (int len = 1; len <= 15; len++) {
    for (size_t s = 0; s < list.size(); s++)
      if (list[s] == len) {
        codes[s] = next >> (16 - len);
        next += 1u << (16 - len);
      }
  }
  if (next > 0x10000) Fail("over-full code");
}

std::vector<uint8_t> LzStreamBuilder::UniformLengths() {
  std::vector<uint8_t> lengths(kTableSize);
  // Each group fits its width: 299 codes in 512, 60 in 64, and 17 and 28 in 32.
  for (int i = 0; i < kTableSize; i++) lengths[i] = i < 299 ? 9 : i < 359 ? 6 : 5;
  return lengths;
}

void LzStreamBuilder::Tables(const std::vector<uint8_t>& lengths, bool keepPrevious, bool runLengths) {
  if (lengths.size() != kTableSize) Fail("table size");
  bits_.AlignToByte();
  bits_.Put(0, 1);
  bits_.Put(keepPrevious ? 1 : 0, 1);
  if (!keepPrevious) previous_.fill(0);
  // The low-bit repeat starts afresh with each table, so a mark does not reach into the next
  // block.
  lastLowBits_ = 0;
  lowBitsRepeat_ = 0;
  for (uint8_t len : kLengthCodeLengths) bits_.Put(len, 4);
  const CanonicalCode lengthCode(kLengthCodeLengths);
  auto put = [&](uint32_t symbol) { bits_.Put(lengthCode.codes[symbol], lengthCode.lengths[symbol]); };
  for (int i = 0; i < kTableSize;) {
    if (runLengths) {
      int run = 0;
      while (i + run < kTableSize && run < 138 && lengths[i + run] == 0) run++;
      // Runs shorter than three are written as single lengths. A run of 12 zeros is code 19 with
      // 12 - 11 = 1 in seven bits; the longest, 138, fills those bits with 127.
      if (run >= 3) {
        if (run <= 10) {
          put(18);
          bits_.Put(run - 3, 3);
        } else {
          put(19);
          bits_.Put(run - 11, 7);
        }
        i += run;
        continue;
      }
      // Codes 16 and 17 repeat the length just before, so they cannot open the table. Runs stand
      // for the lengths themselves, even with keepPrevious.
      run = 0;
      while (i > 0 && i + run < kTableSize && run < 138 && lengths[i + run] == lengths[i - 1]) run++;
      if (run >= 3) {
        if (run <= 10) {
          put(16);
          bits_.Put(run - 3, 3);
        } else {
          put(17);
          bits_.Put(run - 11, 7);
        }
        i += run;
        continue;
      }
    }
    // A single length is sent as its change modulo 16: from 9 to 6 is -3, sent as 13. Without
    // keepPrevious the old lengths are 0, so the length itself is sent.
    put((lengths[i] - previous_[i]) & 15);
    i++;
  }
  for (int i = 0; i < kTableSize; i++) previous_[i] = lengths[i];
  codes_.clear();
  codes_.emplace_back(std::vector<uint8_t>(lengths.begin(), lengths.begin() + 299));
  codes_.emplace_back(std::vector<uint8_t>(lengths.begin() + 299, lengths.begin() + 359));
  codes_.emplace_back(std::vector<uint8_t>(lengths.begin() + 359, lengths.begin() + 376));
  codes_.emplace_back(std::vector<uint8_t>(lengths.begin() + 376, lengths.end()));
}

void LzStreamBuilder::PutMain(uint32_t symbol) {
  if (codes_.empty()) Fail("no tables");
  // A zero length would write no bits, leaving the stream out of step with the expected output.
  if (codes_[0].lengths[symbol] == 0) Fail("main symbol without a code");
  bits_.Put(codes_[0].codes[symbol], codes_[0].lengths[symbol]);
}

// Copying byte by byte lets a match read its own output: distance 1 and length 5 repeat the last
// byte five times.
void LzStreamBuilder::Copy(uint32_t length, uint32_t distance) {
  for (uint32_t i = 0; i < length; i++) {
    const size_t at = expected_.size();
    expected_.push_back(distance != 0 && distance <= at ? expected_[at - distance] : 0);
  }
}

void LzStreamBuilder::Remember(uint32_t length, uint32_t distance) {
  repeatLength_ = length;
  repeatDistance_ = distance;
}

void LzStreamBuilder::Literal(uint8_t byte) {
  PutMain(byte);
  expected_.push_back(byte);
}

void LzStreamBuilder::Literals(const std::vector<uint8_t>& bytes) {
  for (uint8_t b : bytes) Literal(b);
}

// Above 255 the modelled state stays as it is, so what such a symbol does in the decoder is left
// to the caller.
void LzStreamBuilder::Symbol(uint32_t symbol) {
  PutMain(symbol);
  if (symbol < 256) expected_.push_back(static_cast<uint8_t>(symbol));
}

void LzStreamBuilder::Match(uint32_t length, uint32_t distance, Low low) {
  const uint32_t bonus = (distance >= 0x2000) + (distance >= 0x40000);
  if (length < 3 + bonus) Fail("match too short");
  // 10 bytes at distance 0x2000 have a bonus of 1 and are coded as 10 - 1 - 3 = 6.
  const int lengthSlot = LengthSlot(length - bonus - 3);
  int slot = 59;
  while (kDistance.base[slot] + 1 > distance) slot--;
  const uint32_t extra = distance - 1 - kDistance.base[slot];
  const int n = kDistance.bits[slot];
  PutMain(271 + lengthSlot);
  bits_.Put(length - bonus - 3 - kLengthBase[lengthSlot], kLengthBits[lengthSlot]);
  bits_.Put(codes_[1].codes[slot], codes_[1].lengths[slot]);
  // The state is updated before the distance bits are written because the method returns early in
  // several places below.
  recent_[3] = recent_[2];
  recent_[2] = recent_[1];
  recent_[1] = recent_[0];
  recent_[0] = distance;
  Remember(length, distance);
  Copy(length, distance);
  if (n == 0) return;
  if (slot <= 9) {
    bits_.Put(extra, n);
    return;
  }
  // An extra of 0x123 sends 0x12 as plain bits and then 3 as a low symbol.
  if (n > 4) bits_.Put(extra >> 4, n - 4);
  const uint32_t lowBits = extra & 15;
  // During a repeat no low symbol is written, so only a distance with the same low bits can be
  // expressed.
  if (lowBitsRepeat_ > 0) {
    if (lowBits != lastLowBits_) Fail("low bits must repeat the last value");
    lowBitsRepeat_--;
    return;
  }
  if (low == Low::RepeatMark) {
    if (lowBits != lastLowBits_) Fail("a repeat mark repeats the last low value");
    bits_.Put(codes_[2].codes[16], codes_[2].lengths[16]);
    // The mark covers this match and the next 15 that have low bits.
    lowBitsRepeat_ = 15;
    return;
  }
  bits_.Put(codes_[2].codes[lowBits], codes_[2].lengths[lowBits]);
  lastLowBits_ = lowBits;
}

void LzStreamBuilder::RecentMatch(int index, uint32_t length) {
  const int slot = LengthSlot(length - 2);
  PutMain(259 + index);
  bits_.Put(codes_[3].codes[slot], codes_[3].lengths[slot]);
  bits_.Put(length - 2 - kLengthBase[slot], kLengthBits[slot]);
  // A slot not yet filled holds distance 0, for which Copy produces zeros.
  const uint32_t distance = recent_[index];
  for (int k = index; k > 0; k--) recent_[k] = recent_[k - 1];
  recent_[0] = distance;
  Remember(length, distance);
  Copy(length, distance);
}

void LzStreamBuilder::ShortMatch(uint32_t distance) {
  // The distance must be at least 1 for the search to stop at a slot.
  int slot = 7;
  while (kShortBase[slot] + 1u > distance) slot--;
  PutMain(263 + slot);
  bits_.Put(distance - 1 - kShortBase[slot], kShortBits[slot]);
  recent_[3] = recent_[2];
  recent_[2] = recent_[1];
  recent_[1] = recent_[0];
  recent_[0] = distance;
  Remember(2, distance);
  Copy(2, distance);
}

// Before any match the symbol is written but adds no output. The recent distances keep their
// order.
void LzStreamBuilder::RepeatLast() {
  PutMain(258);
  if (repeatLength_ != 0) Copy(repeatLength_, repeatDistance_);
}

void LzStreamBuilder::NewTables() {
  PutMain(256);
  bits_.Put(1, 1);
}

void LzStreamBuilder::EndOfEntry(bool newTablesNext) {
  PutMain(256);
  bits_.Put(0, 1);
  bits_.Put(newTablesNext ? 1 : 0, 1);
}

// The fields have no tags, so their order is fixed and the flags tell which are present. The code
// has no flag of its own.
std::vector<uint8_t> LzStreamBuilder::FilterRecordBytes(const FilterRecordFields& r) {
  BitWriter body;
  if (r.hasNumber) body.PutNumber(r.number);
  body.PutNumber(r.blockStart);
  if (r.hasLength) body.PutNumber(r.blockLength);
  if (r.registerMask != 0) {
    body.Put(r.registerMask, 7);
    for (int i = 0; i < 7; i++)
      if (r.registerMask & (1u << i)) body.PutNumber(r.registers[i]);
  }
  if (!r.code.empty()) {
    body.PutNumber(static_cast<uint32_t>(r.code.size()));
    body.PutBytes(r.code);
  }
  if (r.hasData) {
    body.PutNumber(static_cast<uint32_t>(r.data.size()));
    body.PutBytes(r.data);
  }
  std::vector<uint8_t> out = body.Bytes();
  // The low three bits stay 0 for Filter to put the size in.
  const uint32_t flags = (r.hasNumber ? 0x80 : 0) | (r.plus258 ? 0x40 : 0) | (r.hasLength ? 0x20 : 0) |
                         (r.registerMask != 0 ? 0x10 : 0) | (r.hasData ? 0x08 : 0);
  out.insert(out.begin(), static_cast<uint8_t>(flags));
  return out;
}

void LzStreamBuilder::Filter(const FilterRecordFields& record) {
  const std::vector<uint8_t> all = FilterRecordBytes(record);
  const uint32_t flags = all[0];
  const std::vector<uint8_t> body(all.begin() + 1, all.end());
  PutMain(257);
  const size_t n = body.size();
  if (n == 0) Fail("empty record");
  // The low three bits hold 0 to 5 for sizes 1 to 6; 6 announces one size byte and 7 two. A body
  // of 20 bytes sends 6 and then 20 - 7 = 13. The size must fit in 16 bits.
  if (n <= 6) {
    bits_.Put(flags | static_cast<uint32_t>(n - 1), 8);
  } else if (n < 7 + 256) {
    bits_.Put(flags | 6, 8);
    bits_.Put(static_cast<uint32_t>(n - 7), 8);
  } else {
    bits_.Put(flags | 7, 8);
    bits_.Put(static_cast<uint32_t>(n), 16);
  }
  bits_.PutBytes(body);
}

std::vector<uint8_t> LzStreamBuilder::Finish(size_t padding) const {
  std::vector<uint8_t> out = bits_.Bytes();
  out.resize(out.size() + padding, 0);
  return out;
}

std::vector<uint8_t> LzStreamBuilder::TakeEntry() {
  std::vector<uint8_t> out = Finish();
  bits_ = BitWriter();
  return out;
}

std::vector<uint8_t> DecodeFromMemory(LzDecoder& decoder, PackedDataPipe& pipe, const std::vector<uint8_t>& stream,
                                      int64_t targetSize, bool solid) {
  std::vector<uint8_t> out(static_cast<size_t>(targetSize) + 1);
  pipe.InputFromMemory(stream.data(), static_cast<int64_t>(stream.size()));
  pipe.OutputToMemory(out.data(), static_cast<uint32_t>(out.size()));
  // The count and the checksum start again for each entry, while the decoder object carries what a
  // solid run needs.
  pipe.bytesWritten = 0;
  pipe.outputCrc = 0xFFFFFFFF;
  decoder.targetSize = targetSize;
  decoder.Run(29, solid);
  // The part of the buffer still left was not written and is cut off.
  out.resize(out.size() - pipe.memoryLeft);
  return out;
}
