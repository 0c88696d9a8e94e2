// Choosing between LZ and PPM, piece by piece of the input. The filter stage's blocks that it leaves
// unfiltered and that look like text gather into a piece, which is parsed for LZ and coded with the PPM model
// both; the smaller wins, and the loser is taken back (the PPM model and coder to where they were, the LZ
// tokens dropped with the recent distances they set). Other blocks go to LZ at once, so binaries pay nothing
// for the choice. The match finder sees every piece either way: the decoder's window holds what PPM blocks
// produce too, so later LZ matches may reach into them.
#include <algorithm>

#include "pack/lz_encoder.h"

namespace {

// Small enough to follow text and binary parts of one file, large enough that the switches (a table, a PPM
// block's end and header) cost nothing worth noting.
constexpr size_t kPpmPiece = 256 * 1024;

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

void LzEncoder::AddChoosing(const uint8_t* data, size_t size) {
  if (ppmAlways_) {
    OpenPpm();
    ppm_->Code(data, size);
    PutPpmBytes();
    ppmBytes += size;
    return;
  }
  filters_.Append(data, size);
  ChooseFiltered(false);
}

void LzEncoder::ChooseFiltered(bool entryEnds) {
  FilteredPiece piece;
  while (filters_.Next(entryEnds, piece)) {
    // A filtered block is machine code or channels of samples: LZ's. Its record only stands in an LZ block.
    if (piece.record.empty() && LooksLikeText(piece.data, piece.size)) {
      candidate_.insert(candidate_.end(), piece.data, piece.data + piece.size);
      if (candidate_.size() >= kPpmPiece) ChooseCandidate();
      continue;
    }
    ChooseCandidate();
    EndPpmBlock();
    ParseFilteredPiece(piece);
  }
  if (entryEnds) ChooseCandidate();
}

void LzEncoder::ChooseCandidate() {
  if (candidate_.empty()) return;
  const uint8_t* data = candidate_.data();
  const size_t size = candidate_.size();
  const size_t firstToken = pending_.size();
  const LzParser::Recent recent = parser_.SaveRecent();
  Parse(data, size);
  const size_t lzSize = writer_.EstimateBits(pending_.data() + firstToken, pending_.size() - firstToken) / 8;
  const size_t ppmSize = ppm_->Try(data, size);
  if (ppmSize < lzSize) {
    pending_.resize(firstToken);
    parser_.RestoreRecent(recent);
    OpenPpm();
    PutPpmBytes();
    ppmBytes += size;
  } else {
    ppm_->TakeBack();
    EndPpmBlock();
    WriteFullBlocks();
  }
  candidate_.clear();
}

void LzEncoder::OpenPpm() {
  // Whatever ended the last LZ block (new tables, or an entry's end asking for them) makes the decoder read a
  // block header next, which is the PPM block's.
  // While a PPM block is open nothing is pending.
  if (!pending_.empty()) WriteBlock(pending_.size());
}

void LzEncoder::PutPpmBytes() { writer_.PutAlignedBytes(ppm_->TakeBytes()); }

void LzEncoder::EndPpmBlock() {
  if (!ppm_->BlockOpen()) return;
  // LZ tables follow: the decoder reads them where the PPM block's bytes end.
  ppm_->EndBlock(PpmBlockWriter::End::NextHeader);
  PutPpmBytes();
}
