// LZ decoding speed against zlib's inflate of the same output, measured in the same run, twice:
//  - the largest LZ entry of lz_normal.quz (20 KB, from another packer): the set-up of each entry (reading
//    and building the tables, the final flush) weighs in;
//  - about 1 MB of this project's own sources, packed by the tests' sample packer in blocks of 64K symbols:
//    the steady decoding speed.
// Between them, the fast loop against the careful path on 20 MB of this machine's text (the same output from
// both, checked).
// Neither side computes a checksum. Each slice runs the same number of decodes on both sides, timed in
// thread CPU time; slices alternate, and each figure and the ratio are medians over the slices.
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "lz_corpus_entries.h"
#include "lz_sample_encoder.h"
#include "machine_text.h"
#include "unpack/lz_decoder.h"
#include "unpack/packed_data_pipe.h"

namespace {

template <typename F>
double Seconds(F run, int repetitions) {
  const double start = CpuSeconds();
  for (int i = 0; i < repetitions; i++) run();
  return CpuSeconds() - start;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Inflates the same output from raw deflate at level 6, with a stream that is reset, not rebuilt, per run.
class ZlibSide {
 public:
  explicit ZlibSide(const std::vector<uint8_t>& data) : inflated_(data.size()) {
    deflated_.resize(compressBound(static_cast<uLong>(data.size())) + 64);
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    z.next_in = const_cast<uint8_t*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = deflated_.data();
    z.avail_out = static_cast<uInt>(deflated_.size());
    deflate(&z, Z_FINISH);
    deflated_.resize(z.total_out);
    deflateEnd(&z);
    inflateInit2(&stream_, -15);
  }
  ~ZlibSide() { inflateEnd(&stream_); }
  void Run() {
    inflateReset(&stream_);
    stream_.next_in = deflated_.data();
    stream_.avail_in = static_cast<uInt>(deflated_.size());
    stream_.next_out = inflated_.data();
    stream_.avail_out = static_cast<uInt>(inflated_.size());
    inflate(&stream_, Z_FINISH);
  }
  size_t PackedSize() const { return deflated_.size(); }
  const std::vector<uint8_t>& Output() const { return inflated_; }

 private:
  std::vector<uint8_t> deflated_;
  std::vector<uint8_t> inflated_;
  z_stream stream_{};
};

// One entry through the whole decoder, from packed bytes in memory to the output buffer.
class OurSide {
 public:
  OurSide(const std::vector<uint8_t>& packed, int version, size_t size)
      : packed_(packed), version_(version), output_(size), decoder_(&pipe_) {
    pipe_.noOutputCrc = true;
    decoder_.AllocateWindow();
  }
  void Run() {
    pipe_.InputFromMemory(packed_.data(), static_cast<int64_t>(packed_.size()));
    pipe_.OutputToMemory(output_.data(), static_cast<uint32_t>(output_.size()));
    decoder_.targetSize = static_cast<int64_t>(output_.size());
    decoder_.Run(version_, false);
  }
  const std::vector<uint8_t>& Output() const { return output_; }
  void SetCarefulOnly() { decoder_.carefulOnly = true; }

 private:
  const std::vector<uint8_t>& packed_;
  int version_;
  std::vector<uint8_t> output_;
  PackedDataPipe pipe_;
  LzDecoder decoder_;
};

// Prints both speeds and the ratio; false when either side decodes something else.
bool Compare(const char* title, const std::vector<uint8_t>& packed, int version, const std::vector<uint8_t>& expected) {
  OurSide ours(packed, version, expected.size());
  ZlibSide zlib(expected);
  ours.Run();
  zlib.Run();
  if (ours.Output() != expected || zlib.Output() != expected) {
    printf("bench_lz: %s decoded wrong\n", title);
    return false;
  }
  // Repetitions for about 20 ms of our side per slice.
  int repetitions = 1;
  while (Seconds([&] { ours.Run(); }, repetitions) < 0.02) repetitions *= 2;
  std::vector<double> ourSpeed, zlibSpeed, ratios;
  const double megabytes = static_cast<double>(expected.size()) * repetitions / 1e6;
  for (int round = 0; round < 25; round++) {
    const double a = Seconds([&] { ours.Run(); }, repetitions);
    const double b = Seconds([&] { zlib.Run(); }, repetitions);
    ourSpeed.push_back(megabytes / a);
    zlibSpeed.push_back(megabytes / b);
    ratios.push_back(b / a);
  }
  printf("bench_lz: %s, %zu bytes (packed %zu; deflate level 6: %zu)\n", title, expected.size(), packed.size(),
         zlib.PackedSize());
  printf("  LZ decode      %8.1f MB/s (median)\n", Median(ourSpeed));
  printf("  zlib inflate   %8.1f MB/s (median)\n", Median(zlibSpeed));
  printf("  ratio          %8.2f (goal >= 1.0)\n", Median(ratios));
  return true;
}

// This project's sources and tests in path order, up to limit bytes.
std::vector<uint8_t> SourceText(size_t limit) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  for (const char* folder : {"/src", "/tests"}) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(QUZ_SOURCE_DIR + std::string(folder), error), end; !error && it != end;
         it.increment(error)) {
      const fs::path& p = it->path();
      if (it->is_regular_file() && (p.extension() == ".cpp" || p.extension() == ".h")) files.push_back(p);
    }
  }
  std::sort(files.begin(), files.end());
  std::vector<uint8_t> text;
  for (const fs::path& p : files) {
    std::ifstream in(p, std::ios::binary);
    text.insert(text.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (text.size() >= limit) break;
  }
  if (text.size() > limit) text.resize(limit);
  return text;
}

// What the fast loop buys over the careful path, which checks the window and the input before every symbol,
// on text larger than the window; both must give the same output.
bool CompareWithCarefulPath() {
  const std::vector<uint8_t> text = MachineText(20000000);
  const std::vector<uint8_t> packed = EncodeLzSample(text, 65536, LzDecoder::kWindowSize);
  OurSide fast(packed, 29, text.size());
  OurSide careful(packed, 29, text.size());
  careful.SetCarefulOnly();
  fast.Run();
  careful.Run();
  if (fast.Output() != text || careful.Output() != text) {
    printf("bench_lz: machine text decoded wrong (%s)\n", fast.Output() != text ? "fast loop" : "careful path");
    return false;
  }
  std::vector<double> fastSpeed, carefulSpeed, ratios;
  const double megabytes = static_cast<double>(text.size()) / 1e6;
  for (int round = 0; round < 7; round++) {
    const double a = Seconds([&] { fast.Run(); }, 1);
    const double b = Seconds([&] { careful.Run(); }, 1);
    fastSpeed.push_back(megabytes / a);
    carefulSpeed.push_back(megabytes / b);
    ratios.push_back(b / a);
  }
  printf("bench_lz: machine text, sample packer over the whole window, %zu bytes (packed %zu)\n", text.size(),
         packed.size());
  printf("  fast loop      %8.1f MB/s (median)\n", Median(fastSpeed));
  printf("  careful path   %8.1f MB/s (median)\n", Median(carefulSpeed));
  printf("  ratio          %8.2f (the same output; the fast loop's gain)\n", Median(ratios));
  return true;
}

}  // namespace

// With an argument, only the named part runs: "entry", "window" or "sources".
int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  std::vector<CorpusEntry> entries;
  const std::string path = QUZ_SOURCE_DIR "/../shared/corpus/lz_normal.quz";
  if (!only.empty() && only != "entry") {
    // The corpus part is skipped.
  } else if (ReadCorpusEntries(path, entries)) {
    const CorpusEntry* entry = nullptr;
    for (const CorpusEntry& e : entries)
      if (e.method != '0' && !e.solid && (entry == nullptr || e.unpackedSize > entry->unpackedSize)) entry = &e;
    if (entry == nullptr) {
      printf("bench_lz: no LZ entry in %s\n", path.c_str());
      return 1;
    }
    // The expected output is what the decoder gives when the stored CRC confirms it.
    OurSide probe(entry->packed, entry->unpackVersion, static_cast<size_t>(entry->unpackedSize));
    probe.Run();
    const std::vector<uint8_t>& output = probe.Output();
    if (~static_cast<uint32_t>(crc32(0, output.data(), static_cast<uInt>(output.size()))) != ~entry->dataCrc) {
      printf("bench_lz: the corpus entry decoded wrong\n");
      return 1;
    }
    if (!Compare("largest LZ entry of lz_normal.quz", entry->packed, entry->unpackVersion, output)) return 1;
  } else {
    printf("bench_lz: corpus absent (%s)\n", path.c_str());
  }

  if ((only.empty() || only == "window") && !CompareWithCarefulPath()) return 1;
  if (!only.empty() && only != "sources") return 0;
  const std::vector<uint8_t> text = SourceText(1 << 20);
  LzSampleStats stats;
  const std::vector<uint8_t> packed = EncodeLzSample(text, 65536, 1u << 20, &stats);
  printf("bench_lz: sample packer: %zu literals, %zu matches, %zu recent-distance matches, %zu blocks\n",
         stats.literals, stats.matches, stats.recentMatches, stats.blocks);
  return Compare("project sources, sample packer", packed, 29, text) ? 0 : 1;
}
