#include "pack/lz_encoder.h"

#include <algorithm>

namespace {

// Tables cost some hundred bytes, fewer when sent as changes to the previous ones: blocks of this many tokens
// follow the changes in the data closely enough to pay for them (binaries 0.6% smaller at the best level and
// 1.2% at the default than with blocks of 64K tokens, text 1.3% at the default).
constexpr size_t kBlockTokens = 0x2000;

MatchFinder::Index IndexOf(const ParseSettings& settings) {
  if (settings.trees) return MatchFinder::Index::Trees;
  return settings.bucketSlots > 0 ? MatchFinder::Index::Buckets : MatchFinder::Index::Chains;
}

}  // namespace

LzEncoder::LzEncoder(int level, bool filters, const PpmSettings& ppm)
    : blockTokens_(kBlockTokens),
      costCuts_(ParseSettingsOfLevel(level).optimal),
      filters_(filters ? level : 0),
      finder_(ParseSettingsOfLevel(level).chainDepth, ParseSettingsOfLevel(level).niceLength,
              IndexOf(ParseSettingsOfLevel(level)), ParseSettingsOfLevel(level).bucketSlots),
      parser_(ParseSettingsOfLevel(level)) {
  const bool choose = ppm.use == PpmSettings::Use::Text || (ppm.use == PpmSettings::Use::BestLevel && level >= 5);
  ppmAlways_ = ppm.use == PpmSettings::Use::Always;
  if (choose || ppmAlways_) ppm_ = std::make_unique<PpmBlockWriter>(ppm.order, ppm.memoryMb);
}

void LzEncoder::Reset() {
  finder_.Reset();
  filters_.Reset();
  parser_.Reset();
  writer_.Reset();
  pending_.clear();
  finished.clear();
  candidate_.clear();
  if (ppm_ != nullptr) ppm_->Reset();
}

void LzEncoder::ExpectEntry(uint64_t size) {
  // Incompressible data grows by a few bytes per block. Room set aside but never written costs no memory,
  // while a stream that outgrows its room is copied into room twice as large, the old copy held meanwhile;
  // beyond the cap (kept small where address space is scarce) the stream grows as it must.
  constexpr uint64_t kMostReserved = sizeof(void*) >= 8 ? uint64_t(1) << 30 : uint64_t(64) << 20;
  writer_.ReserveOutput(static_cast<size_t>(std::min(size + size / 64 + 4096, kMostReserved)));
}

void LzEncoder::AddData(const uint8_t* data, size_t size) {
  if (ppm_ != nullptr) {
    AddChoosing(data, size);
    return;
  }
  while (size > 0) {
    const size_t piece = std::min(size, MatchFinder::kChunk);
    filters_.Append(data, piece);
    ParseFiltered(false);
    data += piece;
    size -= piece;
  }
}

void LzEncoder::ParseFiltered(bool entryEnds) {
  FilteredPiece piece;
  while (filters_.Next(entryEnds, piece)) ParseFilteredPiece(piece);
}

void LzEncoder::ParseFilteredPiece(const FilteredPiece& piece) {
  if (!piece.record.empty()) {
    // The record stands right where its block starts.
    const uint32_t index = static_cast<uint32_t>(writer_.filterRecords.size());
    writer_.filterRecords.push_back(piece.record);
    pending_.push_back({index, 0, TokenKind::Filter, 0});
  }
  Parse(piece.data, piece.size);
  WriteFullBlocks();
}

void LzEncoder::Parse(const uint8_t* data, size_t size) {
  finder_.Append(data, size);
  const size_t end = finder_.End();
  parser_.Parse(finder_, end - size, end, pending_);
}

void LzEncoder::EndEntry() {
  if (ppm_ != nullptr) {
    ChooseFiltered(true);
  } else {
    ParseFiltered(true);
  }
  if (ppm_ != nullptr && ppm_->BlockOpen()) {
    // The entry ends inside a PPM block: no LZ token is pending, and the stream closes after the block.
    ppm_->EndBlock(PpmBlockWriter::End::EntryEnd);
    PutPpmBytes();
    writer_.EndStream(finished);
    return;
  }
  pending_.push_back({0, 0, TokenKind::EntryEnd, 0});
  WriteFullBlocks();
}

void LzEncoder::Flush() {
  if (!pending_.empty()) WriteBlock(pending_.size());
}

void LzEncoder::WriteFullBlocks() {
  // Cuts by cost look two blocks ahead.
  const size_t ahead = costCuts_ ? 2 * blockTokens_ : blockTokens_;
  while (pending_.size() > ahead) {
    size_t count = costCuts_ ? CheapestCut() : blockTokens_;
    // An entry's end right after the cut goes with the block before it, so that no block holds only that.
    if (pending_[count].kind == TokenKind::EntryEnd) count++;
    if (count >= pending_.size() && pending_.back().kind != TokenKind::EntryEnd) break;
    WriteBlock(count);
  }
}

size_t LzEncoder::CheapestCut() {
  const LzToken* tokens = pending_.data();
  const size_t n = blockTokens_;
  const size_t one = writer_.EstimateBits(tokens, n);
  if (writer_.EstimateBits(tokens, 2 * n) < one + writer_.EstimateBits(tokens + n, n)) return 2 * n;
  if (writer_.EstimateBits(tokens, n / 2) + writer_.EstimateBits(tokens + n / 2, n / 2) < one) return n / 2;
  return n;
}

void LzEncoder::WriteBlock(size_t count) {
  writer_.WriteBlock(pending_.data(), count, finished);
  if (parser_.UsesPrices()) parser_.LearnPrices(pending_.data(), count);
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
}

std::vector<uint8_t> PackLz(const uint8_t* data, size_t size, int level, bool filters, const PpmSettings& ppm) {
  LzEncoder encoder(level, filters, ppm);
  encoder.AddData(data, size);
  encoder.EndEntry();
  encoder.Flush();
  return encoder.finished.empty() ? std::vector<uint8_t>() : std::move(encoder.finished.front());
}
