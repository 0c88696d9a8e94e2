#include "pack/lz_encoder.h"

#include <algorithm>

#include "pack/long_repeats.h"
#include "pack/lz_parser.h"
#include "pack/match_finder.h"
#include "pack/piece_coder.h"

namespace {

// Tables cost some hundred bytes, fewer when sent as changes to the previous ones: blocks of this many tokens
// follow the changes in the data closely enough to pay for them (binaries 0.6% smaller at the best level and
// 1.2% at the default than with blocks of 64K tokens, text 1.3% at the default).
constexpr size_t kBlockTokens = 0x2000;

constexpr size_t kMiB = size_t(1) << 20;

// A piece's size. Its match finder is primed with the whole window before it (the matches of binaries reach far
// back: a MiB of it instead packed a tarball of libraries 37% larger in pieces of a MiB). With buckets (levels 1
// to 3) priming writes only the slots that stay, a short walk over the window: small pieces keep every thread
// busy on files of a few MiB, for 9% more instructions than pieces of 8 MiB. With chains and trees priming
// costs what inserting costs (about what searching costs with the trees of the best level), so pieces are long
// against the window there.
size_t PieceSizeOf(int level) {
  if (level <= 3) return 2 * kMiB;
  return level == 4 ? 8 * kMiB : 16 * kMiB;
}
constexpr size_t kHistorySize = MatchFinder::kHistory;

// Pieces given per thread (one more in all) before the writer must take the oldest back. The writer takes
// pieces in order: a slow one (a thread the system kept waiting, or one that met fresh memory) holds it, and
// with it every thread that has no next piece there already. Two where pieces are small, one where they are
// large, which bounds the memory.
size_t PiecesPerThread(size_t pieceSize) { return pieceSize <= 2 * kMiB ? 2 : 1; }

bool ChoosesPpm(int level, const PpmSettings& ppm) {
  return ppm.use == PpmSettings::Use::Text || ppm.use == PpmSettings::Use::Always ||
         (ppm.use == PpmSettings::Use::BestLevel && level >= 5);
}

// Whether the pieces mark runs of text for the writer to try with PPM (where every piece is PPM, none is tried).
bool MarksText(int level, const PpmSettings& ppm) {
  return ChoosesPpm(level, ppm) && ppm.use != PpmSettings::Use::Always;
}

}  // namespace

LzEncoder::LzEncoder(int level, bool filters, const PpmSettings& ppm, int threads, size_t pieceSize)
    : blockTokens_(kBlockTokens),
      costCuts_(ParseSettingsOfLevel(level).optimal),
      ppmAlways_(ppm.use == PpmSettings::Use::Always),
      pieceSize_(pieceSize != 0 ? pieceSize : PieceSizeOf(level)),
            filters_(filters && !ppmAlways_ ? level : 0),
      piece_(std::make_unique<PieceJob>()),
      ppm_(ChoosesPpm(level, ppm) ? std::make_unique<PpmBlockWriter>(ppm.order, ppm.memoryMb) : nullptr),
      workers_(threads, level, MarksText(level, ppm)) {}

int LzEncoder::MemoryPerThreadMb(int level, const PpmSettings& ppm) {
  const ParseSettings settings = ParseSettingsOfLevel(level);
  // The finder's buffer (window and chunk), its index, the parse's arrays.
  size_t bytes = MatchFinder::kHistory + MatchFinder::kChunk + kMiB;
  if (settings.trees) {
    bytes += 2 * sizeof(int32_t) * (MatchFinder::kHistory + MatchFinder::kChunk) + 2 * kMiB;
  } else if (settings.bucketSlots > 0) {
    bytes += 4 * kMiB;
  } else {
    bytes += sizeof(int32_t) * (MatchFinder::kHistory + MatchFinder::kChunk) + 2 * kMiB;
  }
  // The PPM model is one for all threads; where text is marked for it, each finds its long repeats.
  if (MarksText(level, ppm)) bytes += LongRepeats::kTableBytes;
  // The piece being coded and those waiting for it, bytes and tokens (at most one per byte), and the window
  // the next piece is primed with, which pieces already written may still hold.
  const size_t pieces = 1 + PiecesPerThread(PieceSizeOf(level));
  bytes += pieces * PieceSizeOf(level) * (1 + sizeof(LzToken)) + kHistorySize;
  return static_cast<int>((bytes + kMiB - 1) / kMiB);
}

void LzEncoder::Reset() {
  Flush();
  filters_.Reset();
  writer_.Reset();
  pending_.clear();
  finished.clear();
  window_.clear();
  for (uint32_t& distance : recent_) distance = 0;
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
  if (ppmAlways_) {
    // Every byte goes to PPM: no filter stage, no parse.
    OpenPpm();
    ppm_->Code(data, size);
    PutPpmBytes();
    ppmBytes += size;
    return;
  }
  while (size > 0) {
    const size_t piece = std::min(size, MatchFinder::kChunk);
    filters_.Append(data, piece);
    TakeFiltered(false);
    data += piece;
    size -= piece;
  }
}

void LzEncoder::TakeFiltered(bool entryEnds) {
  FilteredPiece piece;
  while (filters_.Next(entryEnds, piece)) AddBlock(piece.data, piece.size, std::move(piece.record));
}

void LzEncoder::AddBlock(const uint8_t* data, size_t size, std::vector<uint8_t>&& record) {
  // A full piece goes once the next block comes, so that an entry's end still joins its last block.
  if (piece_->data->size() >= pieceSize_) SubmitPiece();
  PieceBlock block;
  block.size = size;
  if (!record.empty()) {
    block.record = static_cast<int>(piece_->records.size());
    piece_->records.push_back(std::move(record));
  }
  piece_->blocks.push_back(block);
  LargeByteBuffer& bytes = *piece_->data;
  // Room for the whole piece at once: grown step by step, it would be copied and touch fresh pages at each step.
  if (bytes.empty()) bytes.reserve(pieceSize_ + FilterStage::kBlock);
  bytes.insert(bytes.end(), data, data + size);
}

void LzEncoder::EndEntry() {
  if (ppmAlways_) {
    // The block's end code closes the entry's stream.
    ppm_->EndBlock(PpmBlockWriter::End::EntryEnd);
    PutPpmBytes();
    writer_.EndStream(finished);
    return;
  }
  TakeFiltered(true);
  if (piece_->blocks.empty()) piece_->blocks.push_back(PieceBlock{});
  piece_->blocks.back().entryEnd = true;
}

void LzEncoder::SubmitPiece() {
  if (piece_->blocks.empty()) return;
  std::unique_ptr<PieceJob> job = std::move(piece_);
  piece_ = NewPiece();
  job->history = window_;
  AddToWindow(job->data);
  // One thread codes each piece as it is given: more waiting would only hold more memory.
  const size_t threads = static_cast<size_t>(workers_.Threads());
  const size_t most = threads == 1 ? 1 : threads * PiecesPerThread(pieceSize_);
  while (workers_.Waiting() > most) WriteOldest();
  workers_.Submit(std::move(job));
  WriteCoded(false);
}

void LzEncoder::WriteCoded(bool wait) {
  for (;;) {
    const PieceWorkers::Progress oldest = workers_.Oldest(wait);
    if (oldest.job == nullptr) return;
    WritePiece(*oldest.job, oldest.tokens, oldest.candidates, oldest.done);
    if (!oldest.done) {
      if (wait) continue;
      return;
    }
    Recycle(workers_.TakeOldest());
  }
}

void LzEncoder::AddToWindow(const PieceBytes& bytes) {
  if (bytes->empty()) return;
  window_.push_back({bytes, 0, bytes->size()});
  size_t size = 0;
  for (const HistoryPart& part : window_) size += part.size;
  // The oldest parts go, and the oldest kept is cut, so that the window holds its last kHistorySize bytes.
  while (size - window_.front().size >= kHistorySize) {
    size -= window_.front().size;
    window_.erase(window_.begin());
  }
  if (size > kHistorySize) {
    HistoryPart& oldest = window_.front();
    oldest.offset += size - kHistorySize;
    oldest.size -= size - kHistorySize;
  }
}

void LzEncoder::Recycle(std::unique_ptr<PieceJob> job) {
  job->history.clear();
  // Its bytes may still be part of the window of the pieces after it: they stay until none holds them, and the
  // job takes bytes that none holds any more.
  keptBytes_.push_back(std::move(job->data));
  job->data = FreeBytes();
  job->blocks.clear();
  job->records.clear();
  job->tokens.clear();
  job->candidates.clear();
  job->readyTokens.store(0, std::memory_order_relaxed);
  job->readyCandidates.store(0, std::memory_order_relaxed);
  job->done = false;
  job->publications.clear();
  job->publicationsTaken = 0;
  job->writtenTokens = 0;
  job->writtenCandidates = 0;
  job->writtenBytes = 0;
  spare_.push_back(std::move(job));
}

PieceBytes LzEncoder::FreeBytes() {
  // Pieces' bytes change hands on this thread only, so a count of one cannot grow behind this look.
  for (auto held = keptBytes_.begin(); held != keptBytes_.end(); ++held) {
    if (held->use_count() == 1) {
      PieceBytes bytes = std::move(*held);
      keptBytes_.erase(held);
      bytes->clear();
      return bytes;
    }
  }
  return std::make_shared<LargeByteBuffer>();
}

std::unique_ptr<PieceJob> LzEncoder::NewPiece() {
  if (spare_.empty()) return std::make_unique<PieceJob>();
  std::unique_ptr<PieceJob> job = std::move(spare_.back());
  spare_.pop_back();
  return job;
}

void LzEncoder::WriteOldest() {
  for (;;) {
    const PieceWorkers::Progress oldest = workers_.Oldest(true);
    if (oldest.job == nullptr) return;
    WritePiece(*oldest.job, oldest.tokens, oldest.candidates, oldest.done);
    if (oldest.done) {
      Recycle(workers_.TakeOldest());
      return;
    }
  }
}

void LzEncoder::WritePiece(PieceJob& job, size_t readyTokens, size_t readyCandidates, bool done) {
  size_t& i = job.writtenTokens;
  size_t& pos = job.writtenBytes;
  size_t& candidate = job.writtenCandidates;
  while (i < readyTokens) {
    if (candidate < readyCandidates && job.candidates[candidate].firstToken == i) {
      const TextCandidate& text = job.candidates[candidate++];
      if (ChoosePpm(job, text)) {
        i += text.tokenCount;
        pos += text.size;
        continue;
      }
    }
    LzToken token = job.tokens[i++];
    if (ppm_ != nullptr && ppm_->BlockOpen()) {
      if (token.kind == TokenKind::EntryEnd) {
        // The entry ends inside a PPM block, whose end code closes the entry's stream.
        ppm_->EndBlock(PpmBlockWriter::End::EntryEnd);
        PutPpmBytes();
        writer_.EndStream(finished);
        continue;
      }
      EndPpmBlock();
    }
    if (token.kind == TokenKind::Filter) {
      token.distance = static_cast<uint32_t>(writer_.filterRecords.size());
      writer_.filterRecords.push_back(std::move(job.records[job.tokens[i - 1].distance]));
    }
    AddToken(token, job, pos);
    pos += token.kind == TokenKind::Filter || token.kind == TokenKind::EntryEnd ? 0 : token.length;
  }
  // Blocks are cut at the piece's end only, never where the writer happened to catch up with the parse: what
  // was written before a candidate decides its LZ estimate, and so whether PPM takes it.
  if (done) WriteFullBlocks();
}

bool LzEncoder::ChoosePpm(const PieceJob& job, const TextCandidate& candidate) {
  const uint8_t* text = job.data->data() + candidate.offset;
  if (job.tokens[candidate.firstToken].kind == TokenKind::Text) {
    // Too few long repeats for LZ to win: no parse to weigh, no trial to take back.
    ppm_->Code(text, candidate.size);
  } else {
    const size_t lzSize = writer_.EstimateBits(job.tokens.data() + candidate.firstToken, candidate.tokenCount) / 8;
    const size_t ppmSize = ppm_->Try(text, candidate.size);
    if (ppmSize >= lzSize) {
      // The model and coder return to where they were; the LZ tokens follow.
      ppm_->TakeBack();
      return false;
    }
  }
  OpenPpm();
  PutPpmBytes();
  ppmBytes += candidate.size;
  return true;
}

namespace {

int RecentIndexOf(const uint32_t* recent, uint32_t distance) {
  for (int i = 0; i < 4; i++) {
    if (recent[i] == distance) return i;
  }
  return -1;
}

}  // namespace

void LzEncoder::AddToken(LzToken token, const PieceJob& job, size_t pos) {
  const bool match = token.kind == TokenKind::Match || token.kind == TokenKind::Short;
  if (match || token.kind == TokenKind::Recent) {
    const uint32_t d = token.distance;
    const uint32_t length = token.length;
    const int index = RecentIndexOf(recent_, d);
    if (index >= 0 && length >= 2 && length <= kMaxRecentLength) {
      // A distance the decoder holds is reused, whichever kind the piece's parse chose.
      token.kind = TokenKind::Recent;
      token.value = static_cast<uint8_t>(index);
      for (int k = index; k > 0; k--) recent_[k] = recent_[k - 1];
      recent_[0] = d;
    } else if (match || (length >= MinMatchLength(d) && length <= MaxMatchLength(d)) ||
               (length == 2 && d <= kMaxShortDistance)) {
      // A reuse of a distance from before the piece that the decoder no longer holds is sent in full.
      if (!match) token.kind = length == 2 ? TokenKind::Short : TokenKind::Match;
      token.value = 0;
      recent_[3] = recent_[2];
      recent_[2] = recent_[1];
      recent_[1] = recent_[0];
      recent_[0] = d;
    } else {
      // Too short to be sent in full at that distance: its bytes go as literals.
      for (uint32_t k = 0; k < length; k++) pending_.push_back({0, 1, TokenKind::Literal, (*job.data)[pos + k]});
      return;
    }
  }
  pending_.push_back(token);
  if (pending_.size() > 4 * blockTokens_) WriteFullBlocks();
}

void LzEncoder::OpenPpm() {
  // Whatever ended the last LZ block (new tables, or an entry's end asking for them) makes the decoder read a
  // block header next, which is the PPM block's. While a PPM block is open nothing is pending.
  if (!pending_.empty()) WriteBlock(pending_.size());
}

void LzEncoder::PutPpmBytes() { writer_.PutAlignedBytes(ppm_->TakeBytes()); }

void LzEncoder::EndPpmBlock() {
  // LZ tables follow: the decoder reads them where the PPM block's bytes end.
  ppm_->EndBlock(PpmBlockWriter::End::NextHeader);
  PutPpmBytes();
}

void LzEncoder::Flush() {
  SubmitPiece();
  WriteCoded(true);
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
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
}

std::vector<uint8_t> PackLz(const uint8_t* data, size_t size, int level, bool filters, const PpmSettings& ppm,
                            int threads) {
  LzEncoder encoder(level, filters, ppm, threads);
  encoder.AddData(data, size);
  encoder.EndEntry();
  encoder.Flush();
  return encoder.finished.empty() ? std::vector<uint8_t>() : std::move(encoder.finished.front());
}
