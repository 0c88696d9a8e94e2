// The packer against the engine's own decoder: whatever bytes go in, at any level, as one entry or as several
// entries of a solid stream, must come out exactly. The packers and the decoder's window are made once and
// reused, so that one input costs what packing it costs.
//
// The input: a first byte of settings (the level, solid or not, how often the payload repeats, the shape
// that makes the packer's filters apply), a second byte that says where the entries are cut, a third whose low
// bits choose PPM (as the level has it, for text at every level, for every block, or never), then the payload.
// The packers run two worker threads, each filter block a piece of its own, so that inputs of this size cross
// many piece borders.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "pack/lz_encoder.h"
#include "unpack/lz_decoder.h"
#include "unpack/packed_data_pipe.h"

namespace {

constexpr size_t kMaxEntries = 4;
constexpr int kThreads = 2;
constexpr size_t kPieceSize = 1;

struct Settings {
  int level;
  bool solid;
  int repeats;       // the payload is packed this many times in a row, each copy with one byte changed
  uint8_t cuts;      // entry borders, in eighths of the data, one bit per eighth
  int shape;         // 0 as given, 1 call markers (the x86 filter), 2 slowly changing channels (delta)
  int ppm;           // index into kPpmUses
};

constexpr PpmSettings::Use kPpmUses[4] = {PpmSettings::Use::BestLevel, PpmSettings::Use::Text,
                                          PpmSettings::Use::Always, PpmSettings::Use::Never};

Settings ReadSettings(uint8_t first, uint8_t second, uint8_t third) {
  return {1 + first % 5, (first & 0x08) != 0, 1 << ((first >> 4) & 3), second, (first >> 6) % 3, third & 3};
}

// Reshapes the data so that the filters take it: a call marker every eighth byte with a near displacement
// after it, or the payload's small steps summed up in interleaved channels.
void Shape(std::vector<uint8_t>& data, int shape) {
  if (shape == 1) {
    for (size_t i = 0; i + 5 <= data.size(); i += 8) {
      data[i] = 0xE8;
      data[i + 4] = (data[i + 4] & 1) != 0 ? 0xFF : 0x00;
    }
  } else if (shape == 2 && !data.empty()) {
    const size_t channels = 1 + data[0] % 4;
    for (size_t i = data.size(); i-- > channels;) data[i] = uint8_t((data[i] >> 6) - 1);
    for (size_t i = channels; i < data.size(); i++) data[i] = uint8_t(data[i - channels] + data[i]);
  }
}

// The smallest model memory for every use: inputs this size never need more, and a trial that saves and restores
// the model then copies 1 MiB instead of the default 128. Where PPM is forced, an order that makes the model fill
// and restart on inputs of this size.
PpmSettings PpmOf(int use) {
  PpmSettings ppm;
  ppm.use = kPpmUses[use];
  ppm.memoryMb = 1;
  if (ppm.use != PpmSettings::Use::BestLevel) ppm.order = 16;
  return ppm;
}

// The cost-based parse of the best levels weighs every candidate at every position: their inputs stay
// smaller, so that each target keeps its pace.
size_t SizeLimit(int level) { return level >= 4 ? 1u << 13 : 1u << 16; }

// Repeats make matches at every distance a small input can reach, and the changed byte keeps them finite.
std::vector<uint8_t> Expand(const uint8_t* payload, size_t size, int repeats, size_t limit) {
  std::vector<uint8_t> data;
  for (int copy = 0; copy < repeats && data.size() + size <= limit; copy++) {
    data.insert(data.end(), payload, payload + size);
    if (copy > 0 && size > 0) data[data.size() - 1 - (copy * 131) % size] ^= static_cast<uint8_t>(copy);
  }
  if (data.empty()) data.assign(payload, payload + std::min(size, limit));
  return data;
}

// Borders where the cuts say, at most kMaxEntries entries; an entry is never empty, as the packer stores an
// empty file without a stream.
std::vector<std::pair<size_t, size_t>> Entries(size_t size, uint8_t cuts) {
  std::vector<std::pair<size_t, size_t>> entries;
  size_t start = 0;
  for (int eighth = 1; eighth < 8 && entries.size() + 1 < kMaxEntries; eighth++) {
    const size_t border = size * eighth / 8;
    if ((cuts >> eighth & 1) != 0 && border > start) {
      entries.push_back({start, border - start});
      start = border;
    }
  }
  if (size > start) entries.push_back({start, size - start});
  return entries;
}

class RoundTrip {
 public:
  RoundTrip() : decoder_(&pipe_) {
    decoder_.AllocateWindow();
    for (int level = 1; level <= 5; level++) {
      for (int use = 0; use < 4; use++) {
        encoders_[level - 1][use] = std::make_unique<LzEncoder>(level, true, PpmOf(use), kThreads, kPieceSize);
      }
    }
  }

  void Check(const std::vector<uint8_t>& data, const Settings& settings) {
    LzEncoder& encoder = *encoders_[settings.level - 1][settings.ppm];
    const auto entries = Entries(data.size(), settings.cuts);
    encoder.Reset();
    for (const auto& [start, size] : entries) {
      encoder.AddData(data.data() + start, size);
      encoder.EndEntry();
      if (!settings.solid) TakeStreams(encoder, true);
    }
    TakeStreams(encoder, false);
    if (streams_.size() != entries.size()) abort();
    for (size_t i = 0; i < entries.size(); i++) {
      const auto& [start, size] = entries[i];
      if (!DecodesTo(streams_[i], data.data() + start, size, settings.solid && i > 0)) abort();
    }
    streams_.clear();
  }

 private:
  // A stream that is not solid starts afresh after each entry.
  void TakeStreams(LzEncoder& encoder, bool reset) {
    encoder.Flush();
    streams_.insert(streams_.end(), encoder.finished.begin(), encoder.finished.end());
    encoder.finished.clear();
    if (reset) encoder.Reset();
  }

  bool DecodesTo(const std::vector<uint8_t>& stream, const uint8_t* expected, size_t size, bool solid) {
    output_.assign(size + 1, 0);
    pipe_.InputFromMemory(stream.data(), static_cast<int64_t>(stream.size()));
    pipe_.OutputToMemory(output_.data(), static_cast<uint32_t>(output_.size()));
    pipe_.bytesWritten = 0;
    pipe_.outputCrc = 0xFFFFFFFF;
    decoder_.targetSize = static_cast<int64_t>(size);
    // A packed stream never stops the decoder: a fatal stop is as wrong as wrong bytes.
    auto run = [&] { decoder_.Run(29, solid); };
    if (!RunGuarded(run)) return false;
    return output_.size() - pipe_.memoryLeft == size && memcmp(output_.data(), expected, size) == 0;
  }

  PackedDataPipe pipe_;
  LzDecoder decoder_;
  std::unique_ptr<LzEncoder> encoders_[5][4];
  std::vector<std::vector<uint8_t>> streams_;
  std::vector<uint8_t> output_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static RoundTrip* roundTrip = new RoundTrip;
  if (size < 3) return 0;
  const Settings settings = ReadSettings(data[0], data[1], data[2]);
  std::vector<uint8_t> input = Expand(data + 3, size - 3, settings.repeats, SizeLimit(settings.level));
  Shape(input, settings.shape);
  roundTrip->Check(input, settings);
  return 0;
}
