// PPM decoding speed on a real entry against the LZ decoder's speed on the same file packed with LZ, both
// measured in the same run through the whole decoder. PPM trades speed for size, so the ratio shows what a
// PPM block costs against an LZ block of the same data.
#include <stdio.h>
#include <time.h>

#include <string>
#include <vector>

#include "crypt/crc32.h"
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
    for (int i = 0; i < 4; i++) run();
    rounds += 4;
    elapsed = Now() - start;
  } while (elapsed < seconds);
  return static_cast<double>(bytesPerRun) * rounds / elapsed / 1e6;
}

// The largest non-solid compressed entry of an archive, or null.
const CorpusEntry* Largest(const std::vector<CorpusEntry>& entries) {
  const CorpusEntry* best = nullptr;
  for (const CorpusEntry& e : entries)
    if (!e.subBlock && e.method != '0' && !e.solid && (best == nullptr || e.unpackedSize > best->unpackedSize))
      best = &e;
  return best;
}

// One decoder run per call over an entry, into memory, without an output CRC.
struct EntryDecoder {
  explicit EntryDecoder(const CorpusEntry& e) : entry(e), output(static_cast<size_t>(e.unpackedSize)), decoder(&pipe) {
    pipe.noOutputCrc = true;
    decoder.AllocateWindow();
  }
  void operator()() {
    pipe.InputFromMemory(entry.packed.data(), static_cast<int64_t>(entry.packed.size()));
    pipe.OutputToMemory(output.data(), static_cast<uint32_t>(output.size()));
    decoder.targetSize = entry.unpackedSize;
    decoder.Run(entry.unpackVersion, false);
  }
  bool Right() {
    (*this)();
    return ~Crc32Update(0xFFFFFFFF, output.data(), static_cast<uint32_t>(output.size())) == entry.dataCrc;
  }

  const CorpusEntry& entry;
  std::vector<uint8_t> output;
  PackedDataPipe pipe;
  LzDecoder decoder;
};

}  // namespace

int main() {
  std::vector<CorpusEntry> ppmEntries, lzEntries;
  const std::string folder = QUZ_SOURCE_DIR "/../shared/corpus/";
  if (!ReadCorpusEntries(folder + "ppmd_best.quz", ppmEntries) || !ReadCorpusEntries(folder + "lz_normal.quz", lzEntries)) {
    printf("bench_ppm: corpus absent (%s)\n", folder.c_str());
    return 0;
  }
  const CorpusEntry* ppmEntry = Largest(ppmEntries);
  const CorpusEntry* lzEntry = nullptr;
  if (ppmEntry != nullptr)
    for (const CorpusEntry& e : lzEntries)
      if (e.name == ppmEntry->name) lzEntry = &e;
  if (ppmEntry == nullptr || lzEntry == nullptr || ppmEntry->method != '5') {
    printf("bench_ppm: no PPM entry with an LZ twin\n");
    return 1;
  }

  EntryDecoder ppm(*ppmEntry);
  EntryDecoder lz(*lzEntry);
  if (!ppm.Right() || !lz.Right()) {
    printf("bench_ppm: %s decoded wrong\n", ppmEntry->name.c_str());
    return 1;
  }

  // Thread CPU time, short slices, alternating, best of each: the machine is shared, and a slice that
  // another process disturbed should not decide the ratio.
  const size_t size = ppm.output.size();
  double ppmSpeed = 0, lzSpeed = 0;
  for (int round = 0; round < 20; round++) {
    const double a = Slice([&] { ppm(); }, size, 0.05);
    const double b = Slice([&] { lz(); }, size, 0.05);
    if (a > ppmSpeed) ppmSpeed = a;
    if (b > lzSpeed) lzSpeed = b;
  }
  printf("bench_ppm: %s, %zu bytes (PPM packed %zu, LZ packed %zu)\n", ppmEntry->name.c_str(), size,
         ppmEntry->packed.size(), lzEntry->packed.size());
  printf("  PPM decode     %8.1f MB/s\n", ppmSpeed);
  printf("  LZ decode      %8.1f MB/s\n", lzSpeed);
  printf("  ratio          %8.3f (PPM / LZ)\n", ppmSpeed / lzSpeed);
  return 0;
}
