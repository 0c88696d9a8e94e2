// LZ decoding speed on a real entry against zlib's inflate of the same output, measured in the same run.
// Neither side computes a checksum: the ratio compares the decoders alone.
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lz_corpus_entries.h"
#include "unpack/lz_decoder.h"
#include "unpack/packed_data_pipe.h"

namespace {

double Now() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// Output megabytes per second of one timed slice of repeated runs.
template <typename F>
double Slice(F run, size_t bytesPerRun, double seconds) {
  long rounds = 0;
  const double start = Now();
  double elapsed = 0;
  do {
    for (int i = 0; i < 16; i++) run();
    rounds += 16;
    elapsed = Now() - start;
  } while (elapsed < seconds);
  return static_cast<double>(bytesPerRun) * rounds / elapsed / 1e6;
}

}  // namespace

int main() {
  std::vector<CorpusEntry> entries;
  const std::string path = QUZ_SOURCE_DIR "/../shared/corpus/lz_normal.quz";
  if (!ReadCorpusEntries(path, entries)) {
    printf("bench_lz: corpus absent (%s)\n", path.c_str());
    return 0;
  }
  const CorpusEntry* entry = nullptr;
  for (const CorpusEntry& e : entries)
    if (e.method != '0' && !e.solid && (entry == nullptr || e.unpackedSize > entry->unpackedSize)) entry = &e;
  if (entry == nullptr) {
    printf("bench_lz: no LZ entry\n");
    return 1;
  }
  const size_t size = static_cast<size_t>(entry->unpackedSize);
  std::vector<uint8_t> output(size);

  PackedDataPipe pipe;
  pipe.noOutputCrc = true;
  LzDecoder decoder(&pipe);
  decoder.AllocateWindow();
  auto decode = [&]() {
    pipe.InputFromMemory(entry->packed.data(), static_cast<int64_t>(entry->packed.size()));
    pipe.OutputToMemory(output.data(), static_cast<uint32_t>(size));
    decoder.targetSize = entry->unpackedSize;
    decoder.Run(entry->unpackVersion, false);
  };
  decode();
  const uint32_t crc = ~static_cast<uint32_t>(crc32(0, output.data(), static_cast<uInt>(size)));
  if (~crc != entry->dataCrc) {
    printf("bench_lz: the entry decoded wrong\n");
    return 1;
  }

  // The same output as raw deflate, level 6, inflated with a stream that is reset, not rebuilt, per run.
  std::vector<uint8_t> deflated(compressBound(static_cast<uLong>(size)) + 64);
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  z.next_in = output.data();
  z.avail_in = static_cast<uInt>(size);
  z.next_out = deflated.data();
  z.avail_out = static_cast<uInt>(deflated.size());
  deflate(&z, Z_FINISH);
  deflated.resize(z.total_out);
  deflateEnd(&z);
  std::vector<uint8_t> inflated(size);
  z_stream in{};
  inflateInit2(&in, -15);
  auto inflateOnce = [&]() {
    inflateReset(&in);
    in.next_in = deflated.data();
    in.avail_in = static_cast<uInt>(deflated.size());
    in.next_out = inflated.data();
    in.avail_out = static_cast<uInt>(size);
    inflate(&in, Z_FINISH);
  };

  // Thread CPU time in short alternating slices; the ratio is the median of the ratios of neighbouring
  // slices, so that a shared machine changing speed or stealing a slice does not decide it.
  std::vector<double> ours, zlib, ratios;
  decode();
  inflateOnce();
  for (int round = 0; round < 31; round++) {
    ours.push_back(Slice(decode, size, 0.03));
    zlib.push_back(Slice(inflateOnce, size, 0.03));
    ratios.push_back(ours.back() / zlib.back());
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  inflateEnd(&in);
  if (inflated != output) {
    printf("bench_lz: zlib round trip differs\n");
    return 1;
  }
  printf("bench_lz: largest LZ entry of lz_normal.quz, %zu bytes (packed %zu; deflate level 6: %zu)\n", size,
         entry->packed.size(), deflated.size());
  printf("  LZ decode      %8.1f MB/s (median)\n", median(ours));
  printf("  zlib inflate   %8.1f MB/s (median)\n", median(zlib));
  printf("  ratio          %8.2f (goal >= 1.0)\n", median(ratios));
  return 0;
}
