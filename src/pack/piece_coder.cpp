#include "pack/piece_coder.h"

#include <algorithm>

namespace {

// Small enough to follow text and binary parts of one file, large enough that the switches (a table, a PPM
// block's end and header) cost nothing worth noting.
constexpr size_t kCandidateSize = 256 * 1024;
// Text is parsed for LZ when at least a third of it repeats in long runs; the rest goes to PPM unparsed, and
// its positions are entered into the match finder this far apart only: later repeats of it are still found.
constexpr size_t kParsedShare = 3;
constexpr size_t kUnparsedStep = 8;
// The optimal parse learns its prices from the tokens it chose, this many at a time (a block's worth).
constexpr size_t kLearnTokens = 0x2000;

MatchFinder::Index IndexOf(const ParseSettings& settings) {
  if (settings.trees) return MatchFinder::Index::Trees;
  return settings.bucketSlots > 0 ? MatchFinder::Index::Buckets : MatchFinder::Index::Chains;
}

// Text has almost no control bytes; executables and most binary data have many (zeros above all).
bool LooksLikeText(const uint8_t* data, size_t size) {
  size_t controls = 0;
  for (size_t i = 0; i < size; i++) {
    const uint8_t b = data[i];
    controls += (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f') || b == 0x7F;
  }
  return controls * 64 <= size;
}

}  // namespace

PieceCoder::PieceCoder(int level, bool markText, PieceProgress* progress)
    : finder_(ParseSettingsOfLevel(level).chainDepth, ParseSettingsOfLevel(level).niceLength,
              IndexOf(ParseSettingsOfLevel(level)), ParseSettingsOfLevel(level).bucketSlots),
      parser_(ParseSettingsOfLevel(level)),
      markText_(markText),
      progress_(progress),
      repeats_(markText ? std::make_unique<LongRepeats>() : nullptr) {}

void PieceCoder::Code(PieceJob& job) {
  parser_.Reset();
  parser_.LearnPrices(nullptr, 0);
  candidate_ = TextCandidate{};
  // The window before the piece: matches reach back into it as the decoder's window does.
  size_t historySize = 0;
  if (!job.history.empty() && !job.data->empty()) {
    std::vector<MatchFinder::Part>& parts = historyParts_;
    parts.clear();
    for (const HistoryPart& part : job.history) {
      parts.push_back({part.bytes->data() + part.offset, part.size});
      historySize += part.size;
    }
    finder_.Prime(parts.data(), parts.size());
  } else {
    finder_.Reset();
  }
  if (repeats_ != nullptr) {
    // The window lies whole in the finder's buffer, right before the piece's bytes.
    repeats_->Reset(historySize + job.data->size());
    repeats_->Keep(finder_.Data() + finder_.End() - historySize, 0, historySize, historySize);
    repeatsKept_ = 0;
  }
  // A writer reads what is published while the rest is coded: the results must not move. Without one, room
  // set aside at once still spares the copies and fresh pages of growing (a recycled piece keeps it).
  job.ReserveResults();
  size_t offset = 0;
  for (const PieceBlock& block : job.blocks) {
    const size_t tokensBefore = job.tokens.size();
    CodeBlock(job, block, offset);
    if (job.tokens.size() != tokensBefore) Publish(job);
    offset += block.size;
  }
  EndCandidate(job);
  Publish(job);
}

void PieceCoder::Publish(PieceJob& job) {
  job.Publish();
  if (progress_ != nullptr) progress_->Published(job);
}

void PieceCoder::CodeBlock(PieceJob& job, const PieceBlock& block, size_t offset) {
  const uint8_t* data = job.data->data() + offset;
  if (markText_ && block.record < 0 && block.size > 0 && LooksLikeText(data, block.size)) {
    if (candidate_.size == 0) candidate_.offset = offset;
    candidate_.size += block.size;
    if (candidate_.size >= kCandidateSize) EndCandidate(job);
  } else {
    // A filtered block is machine code or channels of samples: LZ's. Its record only stands in an LZ block.
    EndCandidate(job);
    if (block.record >= 0) job.tokens.push_back({static_cast<uint32_t>(block.record), 0, TokenKind::Filter, 0});
    if (block.size > 0) Parse(job, offset, block.size);
  }
  if (block.entryEnd) {
    EndCandidate(job);
    job.tokens.push_back({0, 0, TokenKind::EntryEnd, 0});
  }
}

void PieceCoder::EndCandidate(PieceJob& job) {
  if (candidate_.size == 0) return;
  candidate_.firstToken = job.tokens.size();
  const uint8_t* data = job.data->data();
  const size_t end = candidate_.offset + candidate_.size;
  repeats_->Keep(data, repeatsKept_, candidate_.offset, job.data->size());
  const size_t repeated = repeats_->RepeatedIn(data, candidate_.offset, end, job.data->size());
  repeatsKept_ = end;
  if (repeated * kParsedShare >= candidate_.size) {
    Parse(job, candidate_.offset, candidate_.size);
  } else {
    finder_.Append(data + candidate_.offset, candidate_.size);
    finder_.EnterSparsely(finder_.End(), kUnparsedStep);
    job.tokens.push_back({0, 0, TokenKind::Text, 0});
  }
  candidate_.tokenCount = job.tokens.size() - candidate_.firstToken;
  job.candidates.push_back(candidate_);
  candidate_ = TextCandidate{};
}

void PieceCoder::Parse(PieceJob& job, size_t offset, size_t size) {
  const size_t first = job.tokens.size();
  finder_.Append(job.data->data() + offset, size);
  const size_t end = finder_.End();
  parser_.Parse(finder_, end - size, end, job.tokens);
  Learn(job.tokens.data() + first, job.tokens.size() - first);
}

void PieceCoder::Learn(const LzToken* tokens, size_t count) {
  if (!parser_.UsesPrices()) return;
  for (size_t at = 0; at < count; at += kLearnTokens) {
    parser_.LearnPrices(tokens + at, std::min(kLearnTokens, count - at));
  }
}
