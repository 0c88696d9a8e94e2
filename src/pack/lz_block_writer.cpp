#include "pack/lz_block_writer.h"

#include <string.h>

#include <algorithm>

#include "pack/huffman_code.h"

namespace {

constexpr int kMainSymbols = 299;
constexpr int kDistanceOffset = 299;
constexpr int kLowOffset = 359;
constexpr int kRepeatLengthOffset = 376;
constexpr uint32_t kEndOfBlock = 256;
constexpr uint32_t kFilterRecord = 257;
constexpr uint32_t kRepeatLast = 258;
constexpr uint32_t kLowRepeatMark = 16;
constexpr int kLengthCodes = 20;

// The 404 lengths as length-code symbols with their extra bits.
struct TableCode {
  uint8_t symbol[LzBlockWriter::kTableSize];
  uint8_t extra[LzBlockWriter::kTableSize];
  int count = 0;
  uint32_t frequency[kLengthCodes] = {};
};

// Zero runs and repeats of the previous position use codes 16 to 19 when runs is set; other positions are
// sent as changes to the previous table's lengths (all zero for a fresh table).
void CodeTable(const uint8_t* lengths, const uint8_t* previous, bool runs, TableCode& code) {
  const int n = LzBlockWriter::kTableSize;
  for (int i = 0; i < n;) {
    auto emit = [&](int symbol, int extra) {
      code.symbol[code.count] = static_cast<uint8_t>(symbol);
      code.extra[code.count] = static_cast<uint8_t>(extra);
      code.count++;
      code.frequency[symbol]++;
    };
    // A run of 3 to 10 takes the short code (3 extra bits), a longer one the long code (7 bits).
    auto emitRun = [&](int shortSymbol, int run) {
      if (run <= 10) {
        emit(shortSymbol, run - 3);
      } else {
        emit(shortSymbol + 1, run - 11);
      }
      i += run;
    };
    if (runs) {
      int run = 0;
      while (i + run < n && run < 138 && lengths[i + run] == 0) run++;
      if (run >= 3) {
        emitRun(18, run);
        continue;
      }
      run = 0;
      while (i > 0 && i + run < n && run < 138 && lengths[i + run] == lengths[i - 1]) run++;
      if (run >= 3) {
        emitRun(16, run);
        continue;
      }
    }
    emit((lengths[i] - previous[i]) & 15, 0);
    i++;
  }
}

int ExtraBitsOf(int symbol) { return symbol == 16 || symbol == 18 ? 3 : symbol >= 16 ? 7 : 0; }

// The 20 lengths of the length code: 4 bits each, 15 escaped by a zero, runs of zeros as 15 and a count.
size_t LengthCodeHeaderBits(const uint8_t* lengths, BitOutput* out) {
  size_t bits = 0;
  for (int i = 0; i < kLengthCodes;) {
    if (lengths[i] == 0) {
      int run = 0;
      while (i + run < kLengthCodes && run < 17 && lengths[i + run] == 0) run++;
      if (run >= 3) {
        if (out) {
          out->Put(15, 4);
          out->Put(static_cast<uint32_t>(run - 2), 4);
        }
        bits += 8;
        i += run;
        continue;
      }
    }
    if (out) out->Put(lengths[i], 4);
    bits += 4;
    if (lengths[i] == 15) {
      if (out) out->Put(0, 4);
      bits += 4;
    }
    i++;
  }
  return bits;
}

size_t TableBits(const TableCode& code, uint8_t* codeLengths) {
  BuildCodeLengths(code.frequency, kLengthCodes, 15, codeLengths);
  size_t bits = 2 + LengthCodeHeaderBits(codeLengths, nullptr);
  for (int s = 0; s < kLengthCodes; s++) {
    bits += static_cast<size_t>(code.frequency[s]) * (codeLengths[s] + ExtraBitsOf(s));
  }
  return bits;
}

// The three ways to send a table (fresh with runs, as changes with runs, as changes alone), and the cheapest.
int CheapestTable(const uint8_t* lengths, const uint8_t* previous, TableCode* variants,
                  uint8_t (*codeLengths)[kLengthCodes], size_t* bits) {
  static const uint8_t kNoLengths[LzBlockWriter::kTableSize] = {};
  CodeTable(lengths, kNoLengths, true, variants[0]);
  CodeTable(lengths, previous, true, variants[1]);
  CodeTable(lengths, previous, false, variants[2]);
  int best = 0;
  size_t bestBits = SIZE_MAX;
  for (int v = 0; v < 3; v++) {
    const size_t vBits = TableBits(variants[v], codeLengths[v]);
    if (vBits < bestBits) {
      bestBits = vBits;
      best = v;
    }
  }
  *bits = bestBits;
  return best;
}

// For each long-distance match: whether the low-bit repeat mark is safe there, that is whether the next 16
// long-distance matches (or all that remain) share its low bits.
void FindLowRepeatMarksSafe(const LzToken* tokens, size_t count, std::vector<uint8_t>& safe) {
  safe.assign(count, 0);
  int nextLow = -1;
  uint32_t run = 0;
  uint32_t longLeft = 0;
  for (size_t k = count; k-- > 0;) {
    const LzToken& t = tokens[k];
    if (t.kind != TokenKind::Match) continue;
    const int slot = DistanceSlotOf(t.distance);
    if (slot <= 9) continue;
    const int low = static_cast<int>((t.distance - 1 - kDistance.base[slot]) & 15);
    run = low == nextLow ? run + 1 : 1;
    nextLow = low;
    longLeft++;
    safe[k] = run >= std::min<uint32_t>(16, longLeft) ? 1 : 0;
  }
}

}  // namespace

// One block's symbols in writing order with the per-alphabet counts.
struct LzBlockWriter::Symbols {
  struct Item {
    uint16_t symbol;      // main alphabet
    uint8_t lengthBits;   // extra length bits after a main symbol 271..298 or a short-match distance
    uint8_t subSymbol;    // distance slot or repeat-length slot; 0xFF when none
    uint32_t lengthExtra;    // for a filter record: its index in filterRecords
    uint32_t distanceExtra;  // the extra bits of the distance above its low four bits (or all of them)
    uint8_t distanceBits;
    uint8_t lowSymbol;    // 0..15 low bits, 16 the repeat mark, 0xFF implicit or none
    bool endsEntry;
  };
  std::vector<Item> items;
  std::vector<uint8_t> lowMarkSafe;  // per token: see FindLowRepeatMarksSafe
  uint32_t counts[kTableSize] = {};
  // The low bits of long distances as the decoder tracks them through the block.
  uint32_t lastLow = 0;
  int lowRepeat = 0;

  // A match's distance into its item: the slot, the extra bits, and for a long distance its low four bits or
  // the repeat mark (markSafe: the next long matches share the low bits).
  void AddDistance(Item& item, uint32_t distance, bool markSafe);
};

void LzBlockWriter::Symbols::AddDistance(Item& item, uint32_t distance, bool markSafe) {
  const int distanceSlot = DistanceSlotOf(distance);
  item.subSymbol = static_cast<uint8_t>(distanceSlot);
  counts[kDistanceOffset + distanceSlot]++;
  const uint32_t extra = distance - 1 - kDistance.base[distanceSlot];
  const int bits = kDistance.bits[distanceSlot];
  if (distanceSlot <= 9) {
    item.distanceBits = static_cast<uint8_t>(bits);
    item.distanceExtra = extra;
    return;
  }
  item.distanceBits = static_cast<uint8_t>(bits > 4 ? bits - 4 : 0);
  item.distanceExtra = extra >> 4;
  const uint32_t low = extra & 15;
  if (lowRepeat > 0) {
    lowRepeat--;
  } else if (low == lastLow && markSafe) {
    item.lowSymbol = kLowRepeatMark;
    lowRepeat = 15;
  } else {
    item.lowSymbol = static_cast<uint8_t>(low);
    lastLow = low;
  }
  if (item.lowSymbol != 0xFF) counts[kLowOffset + item.lowSymbol]++;
}

LzBlockWriter::LzBlockWriter() : symbols_(std::make_unique<Symbols>()) {}

LzBlockWriter::~LzBlockWriter() = default;

void LzBlockWriter::Reset() {
  memset(previous_, 0, sizeof previous_);
  repeatLength_ = 0;
  filterRecords.clear();
  out_ = BitOutput();
}

void LzBlockWriter::CollectSymbols(const LzToken* tokens, size_t count, Symbols& symbols) {
  FindLowRepeatMarksSafe(tokens, count, symbols.lowMarkSafe);
  memset(symbols.counts, 0, sizeof symbols.counts);
  symbols.lastLow = 0;
  symbols.lowRepeat = 0;
  symbols.items.clear();
  symbols.items.reserve(count);
  for (size_t k = 0; k < count; k++) {
    const LzToken& t = tokens[k];
    Symbols::Item item{};
    item.subSymbol = 0xFF;
    item.lowSymbol = 0xFF;
    switch (t.kind) {
      case TokenKind::Literal:
        item.symbol = t.value;
        break;
      case TokenKind::EntryEnd:
        item.symbol = kEndOfBlock;
        item.endsEntry = true;
        break;
      case TokenKind::Filter:
        item.symbol = kFilterRecord;
        item.lengthExtra = t.distance;
        break;
      case TokenKind::Text:
        // Text left unparsed goes to PPM whole: the encoder never hands it to an LZ block.
        break;
      case TokenKind::Short: {
        const int slot = ShortSlotOf(t.distance);
        item.symbol = static_cast<uint16_t>(263 + slot);
        item.lengthBits = kShortBits[slot];
        item.lengthExtra = t.distance - 1 - kShortBase[slot];
        repeatLength_ = 2;
        break;
      }
      case TokenKind::Recent: {
        if (t.value == 0 && t.length == repeatLength_) {
          item.symbol = kRepeatLast;
          break;
        }
        item.symbol = static_cast<uint16_t>(259 + t.value);
        const uint32_t value = t.length - 2u;
        const int slot = LengthSlotOf(value);
        item.subSymbol = static_cast<uint8_t>(slot);
        item.lengthBits = kLengthBits[slot];
        item.lengthExtra = value - kLengthBase[slot];
        symbols.counts[kRepeatLengthOffset + slot]++;
        repeatLength_ = t.length;
        break;
      }
      case TokenKind::Match: {
        const uint32_t value = t.length - LengthBonus(t.distance) - 3;
        const int slot = LengthSlotOf(value);
        item.symbol = static_cast<uint16_t>(271 + slot);
        item.lengthBits = kLengthBits[slot];
        item.lengthExtra = value - kLengthBase[slot];
        symbols.AddDistance(item, t.distance, symbols.lowMarkSafe[k] != 0);
        repeatLength_ = t.length;
        break;
      }
    }
    symbols.counts[item.symbol]++;
    symbols.items.push_back(item);
  }
  // The code that ends the block or the last entry is always there.
  if (count == 0 || tokens[count - 1].kind != TokenKind::EntryEnd) symbols.counts[kEndOfBlock]++;
}

void LzBlockWriter::WriteTables(const uint8_t* lengths) {
  TableCode variants[3];
  uint8_t codeLengths[3][kLengthCodes];
  size_t bits;
  const int best = CheapestTable(lengths, previous_, variants, codeLengths, &bits);
  const TableCode& code = variants[best];
  out_.AlignToByte();
  out_.Put(0, 1);  // an LZ block
  out_.Put(best == 0 ? 0 : 1, 1);
  LengthCodeHeaderBits(codeLengths[best], &out_);
  uint16_t codes[kLengthCodes];
  BuildCanonicalCodes(codeLengths[best], kLengthCodes, codes);
  for (int i = 0; i < code.count; i++) {
    const int symbol = code.symbol[i];
    out_.Put(codes[symbol], codeLengths[best][symbol]);
    out_.Put(code.extra[i], ExtraBitsOf(symbol));
  }
  memcpy(previous_, lengths, kTableSize);
}

size_t LzBlockWriter::EstimateBits(const LzToken* tokens, size_t count) {
  const uint32_t savedRepeat = repeatLength_;
  Symbols& symbols = *symbols_;
  CollectSymbols(tokens, count, symbols);
  repeatLength_ = savedRepeat;
  uint8_t lengths[kTableSize];
  BuildCodeLengths(symbols.counts, kMainSymbols, 15, lengths);
  BuildCodeLengths(symbols.counts + kDistanceOffset, 60, 15, lengths + kDistanceOffset);
  BuildCodeLengths(symbols.counts + kLowOffset, 17, 15, lengths + kLowOffset);
  BuildCodeLengths(symbols.counts + kRepeatLengthOffset, 28, 15, lengths + kRepeatLengthOffset);
  TableCode variants[3];
  uint8_t codeLengths[3][kLengthCodes];
  size_t bits;
  CheapestTable(lengths, previous_, variants, codeLengths, &bits);
  for (const Symbols::Item& item : symbols.items) {
    bits += lengths[item.symbol] + item.lengthBits + item.distanceBits;
    if (item.subSymbol != 0xFF) {
      bits += lengths[(item.symbol >= 271 ? kDistanceOffset : kRepeatLengthOffset) + item.subSymbol];
    }
    if (item.lowSymbol != 0xFF) bits += lengths[kLowOffset + item.lowSymbol];
    if (item.symbol == kFilterRecord) bits += 8 * filterRecords[item.lengthExtra].size();
  }
  return bits;
}

void LzBlockWriter::WriteBlock(const LzToken* tokens, size_t count, std::vector<std::vector<uint8_t>>& finished) {
  Symbols& symbols = *symbols_;
  CollectSymbols(tokens, count, symbols);
  uint8_t lengths[kTableSize];
  BuildCodeLengths(symbols.counts, kMainSymbols, 15, lengths);
  BuildCodeLengths(symbols.counts + kDistanceOffset, 60, 15, lengths + kDistanceOffset);
  BuildCodeLengths(symbols.counts + kLowOffset, 17, 15, lengths + kLowOffset);
  BuildCodeLengths(symbols.counts + kRepeatLengthOffset, 28, 15, lengths + kRepeatLengthOffset);
  uint16_t codes[kTableSize];
  BuildCanonicalCodes(lengths, kMainSymbols, codes);
  BuildCanonicalCodes(lengths + kDistanceOffset, 60, codes + kDistanceOffset);
  BuildCanonicalCodes(lengths + kLowOffset, 17, codes + kLowOffset);
  BuildCanonicalCodes(lengths + kRepeatLengthOffset, 28, codes + kRepeatLengthOffset);
  WriteTables(lengths);

  for (size_t k = 0; k < symbols.items.size(); k++) {
    const Symbols::Item& item = symbols.items[k];
    out_.Put(codes[item.symbol], lengths[item.symbol]);
    if (item.endsEntry) {
      // 0 ends the entry; the next bit asks for new tables at the next entry's start.
      out_.Put(0, 1);
      out_.Put(k + 1 == symbols.items.size() ? 1 : 0, 1);
      finished.push_back(out_.Take());
      continue;
    }
    if (item.symbol == kFilterRecord) {
      const std::vector<uint8_t>& record = filterRecords[item.lengthExtra];
      out_.PutBytes(record.data(), record.size());
    } else if (item.symbol >= 271) {
      out_.Put(item.lengthExtra, item.lengthBits);
      const int d = kDistanceOffset + item.subSymbol;
      out_.Put(codes[d], lengths[d]);
      out_.Put(item.distanceExtra, item.distanceBits);
      if (item.lowSymbol != 0xFF) out_.Put(codes[kLowOffset + item.lowSymbol], lengths[kLowOffset + item.lowSymbol]);
    } else if (item.symbol >= 263) {
      out_.Put(item.lengthExtra, item.lengthBits);
    } else if (item.symbol >= 259) {
      const int r = kRepeatLengthOffset + item.subSymbol;
      out_.Put(codes[r], lengths[r]);
      out_.Put(item.lengthExtra, item.lengthBits);
    }
  }
  if (count == 0 || tokens[count - 1].kind != TokenKind::EntryEnd) {
    // New tables follow in the same entry.
    out_.Put(codes[kEndOfBlock], lengths[kEndOfBlock]);
    out_.Put(1, 1);
  }
}
