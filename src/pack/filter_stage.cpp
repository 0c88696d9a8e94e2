#include "pack/filter_stage.h"

#include <string.h>

#include <algorithm>

#include "pack/filter_delta.h"
#include "pack/filter_x86.h"

namespace {

// A delta block shorter than this is not worth its record.
constexpr uint32_t kMinDeltaBlock = 256;
constexpr size_t kDeltaSample = 0x4000;

}  // namespace

FilterStage::FilterStage(int level) : tryX86_(level >= 1), tryDelta_(level >= 3) {}

void FilterStage::Reset() {
  records_.Reset();
  input_.clear();
  taken_ = 0;
  entryOffset_ = 0;
}

void FilterStage::Append(const uint8_t* data, size_t size) {
  if (taken_ > 0 && taken_ >= input_.size() / 2) {
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(taken_));
    taken_ = 0;
  }
  input_.insert(input_.end(), data, data + size);
}

bool FilterStage::Next(bool entryEnds, FilteredPiece& piece) {
  const size_t available = input_.size() - taken_;
  if (available == 0 || (available < kBlock && !entryEnds)) {
    if (available == 0 && entryEnds) {
      // The entry is over: the next bytes start another one.
      input_.clear();
      taken_ = 0;
      entryOffset_ = 0;
    }
    return false;
  }
  const uint8_t* block = input_.data() + taken_;
  uint32_t size = static_cast<uint32_t>(std::min(available, kBlock));
  if (entryOffset_ == 0) executable_ = StartsLikeX86Executable(block, size);
  piece.record.clear();
  piece.data = block;

  // In an executable every block that looks like code is converted. Elsewhere (a member of a tarball, say), a
  // block is converted only where its call targets, once absolute, repeat clearly more often than their
  // relative forms: data that happens to hold the markers loses there, and so do the matches between similar
  // code of two members, whose relative forms agree but whose absolute ones do not. (On a tarball of programs
  // that judgement costs the default level 6% of its time and saves 0.6%, the fastest level 3.8%.)
  // The standard x86 programs make targets absolute within the first image of an entry only: further on they
  // leave them relative to their position. Past it, the windowed programs take positions modulo its size.
  const bool windowed = entryOffset_ >= kX86ImageSize;
  const uint32_t imageOffset = static_cast<uint32_t>(entryOffset_ % kX86ImageSize);
  X86Code code = tryX86_ ? DetectX86Code(block, size) : X86Code::None;
  if (code != X86Code::None && !executable_ && !AbsoluteCallsRepeat(block, size, imageOffset)) {
    code = X86Code::None;
  }
  if (code != X86Code::None && size > 4) {
    const bool jumps = code == X86Code::CallsAndJumps;
    filtered_.assign(block, block + size);
    MakeX86AddressesAbsolute(filtered_.data(), size, imageOffset, jumps);
    const FilterKind kind = windowed ? (jumps ? FilterKind::X86CallsAndJumpsWindowed : FilterKind::X86CallsWindowed)
                                     : (jumps ? FilterKind::X86CallsAndJumps : FilterKind::X86Calls);
    piece.record = records_.Record(kind, size, 0);
    piece.data = filtered_.data();
  } else if (tryDelta_) {
    const uint32_t channels = ChooseDeltaChannels(block, size, kDeltaSample);
    // The block holds whole rows of channels, which the delta program relies on.
    const uint32_t whole = channels == 0 ? 0 : size - size % channels;
    if (channels != 0 && whole >= kMinDeltaBlock) {
      size = whole;
      filtered_.resize(size);
      EncodeDelta(block, size, channels, filtered_.data());
      piece.record = records_.Record(FilterKind::Delta, size, channels);
      piece.data = filtered_.data();
    }
  }
  piece.size = size;
  taken_ += size;
  entryOffset_ += size;
  return true;
}
