// PPM decoding speed, twice:
//  - a real entry through the whole decoder against the LZ decoder's speed on the same file packed with LZ,
//    both in the same run. PPM trades speed for size, so the ratio shows what a PPM block costs against an LZ
//    block of the same data. On a file this small the model is young: most bytes escape to short contexts
//    and extend the model.
//  - about 1 MB of generated text at orders 4, 6 and 8, coded by the tests' encoder and decoded by the model
//    alone, against zlib's inflate of the same text: the steady per-symbol speed of a grown model.
#include <stdio.h>
#include <time.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../tests/unit/unpack/ppm_test_encoder.h"
#include "crypt/crc32.h"
#include "bench_timing.h"
#include "lz_corpus_entries.h"
#include "unpack/bit_reader.h"
#include "unpack/lz_decoder.h"
#include "unpack/packed_data_pipe.h"
#include "unpack/ppm_model.h"

namespace {

// Output megabytes per second of one timed slice of repeated runs.
template <typename F>
double Slice(F run, size_t bytesPerRun, double seconds) {
  long rounds = 0;
  const double start = CpuSeconds();
  double elapsed = 0;
  do {
    run();
    rounds++;
    elapsed = CpuSeconds() - start;
  } while (elapsed < seconds);
  return static_cast<double>(bytesPerRun) * rounds / elapsed / 1e6;
}

// Short alternating slices of both sides, the best of each: PPM decoding waits on memory, so a slice in
// which another process shared the caches is slower by far more than noise, and the best slices are the
// ones that were left alone.
struct Pair {
  double ours, reference, ratio;
};
template <typename A, typename B>
Pair Measure(A ours, B reference, size_t bytes, int rounds, double seconds) {
  double a = 0, b = 0;
  for (int i = 0; i < rounds; i++) {
    a = std::max(a, Slice(ours, bytes, seconds));
    b = std::max(b, Slice(reference, bytes, seconds));
  }
  return {a, b, a / b};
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

int CorpusFigure() {
  std::vector<CorpusEntry> ppmEntries, lzEntries;
  const std::string folder = QUZ_SOURCE_DIR "/../shared/corpus/";
  if (!ReadCorpusEntries(folder + "ppmd_best.quz", ppmEntries) ||
      !ReadCorpusEntries(folder + "lz_normal.quz", lzEntries)) {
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
  const size_t size = ppm.output.size();
  const Pair p = Measure([&] { ppm(); }, [&] { lz(); }, size, 20, 0.05);
  printf("bench_ppm: %s, %zu bytes (PPM packed %zu, LZ packed %zu)\n", ppmEntry->name.c_str(), size,
         ppmEntry->packed.size(), lzEntry->packed.size());
  printf("  PPM decode     %8.1f MB/s\n", p.ours);
  printf("  LZ decode      %8.1f MB/s\n", p.reference);
  printf("  ratio          %8.3f (PPM / LZ)\n", p.ratio);
  return 0;
}

uint32_t NextRandom(uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return seed >> 8;
}

// Text with some of the structure of prose: words of a skewed vocabulary, each usually followed by one of a
// few words of its own, so that contexts of several words' length recur.
std::vector<uint8_t> MakeText(size_t length) {
  uint32_t seed = 12345;
  constexpr int kWords = 4000;
  std::vector<std::string> words;
  for (int i = 0; i < kWords; i++) {
    std::string w;
    const uint32_t half = NextRandom(seed) % 5;
    const int n = 2 + static_cast<int>(half + NextRandom(seed) % 5);
    // Letters by a rough frequency order, early ones more often.
    for (int k = 0; k < n; k++) {
      const uint32_t a = NextRandom(seed) % 26;
      const uint32_t rank = a * (NextRandom(seed) % 26) / 26;
      w += "etaoinshrdlucmfwypvbgkjqxz"[rank];
    }
    words.push_back(w);
  }
  const auto skewed = [&] {
    const uint32_t r = NextRandom(seed) % kWords;
    return static_cast<int>(static_cast<uint64_t>(r) * r / kWords * r / kWords);
  };
  std::vector<uint8_t> out;
  int word = 0;
  bool capital = true;
  while (out.size() < length) {
    word = NextRandom(seed) % 4 != 0 ? (word * 7 + 1 + skewed() % 6) % kWords : skewed();
    std::string w = words[word];
    if (capital) w[0] = static_cast<char>(w[0] - 'a' + 'A');
    out.insert(out.end(), w.begin(), w.end());
    const uint32_t p = NextRandom(seed) % 40;
    capital = p < 3;
    if (p == 0) {
      out.insert(out.end(), {'.', '\n'});
    } else if (p < 3) {
      out.insert(out.end(), {'.', ' '});
    } else if (p < 6) {
      out.insert(out.end(), {',', ' '});
    } else {
      out.push_back(' ');
    }
  }
  out.resize(length);
  return out;
}

// A packed input over memory, as the LZ decoder sets it up for an entry.
struct MemoryInput {
  explicit MemoryInput(const std::vector<uint8_t>& packed) : packed(packed) { input.pipe = &pipe; }
  void Rewind() {
    pipe.InputFromMemory(packed.data(), static_cast<int64_t>(packed.size()));
    input.Restart();
    input.RefillInput();
  }
  const std::vector<uint8_t>& packed;
  PackedDataPipe pipe;
  PackedInput input;
};

int TextFigure(const std::vector<uint8_t>& text, int order) {
  // 32 MiB: the text fits without the model restarting.
  PpmTestEncoder encoder;
  encoder.StartNewModel(order, 31);
  for (uint8_t b : text) encoder.Encode(b);
  encoder.Finish();
  encoder.out.resize(encoder.out.size() + 64, 0);

  MemoryInput in(encoder.out);
  PpmModel model;
  std::vector<uint8_t> decoded(text.size());
  bool right = true;
  const auto decode = [&] {
    in.Rewind();
    int escapeByte = 2;
    if (!model.StartBlock(in.input, escapeByte)) right = false;
    for (uint8_t& b : decoded) b = static_cast<uint8_t>(model.NextByte());
  };
  decode();
  if (!right || decoded != text) {
    printf("bench_ppm: order %d text decoded wrong\n", order);
    return 1;
  }

  std::vector<uint8_t> deflated(compressBound(static_cast<uLong>(text.size())) + 64);
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  z.next_in = const_cast<uint8_t*>(text.data());
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = deflated.data();
  z.avail_out = static_cast<uInt>(deflated.size());
  deflate(&z, Z_FINISH);
  deflated.resize(z.total_out);
  deflateEnd(&z);
  std::vector<uint8_t> inflated(text.size());
  z_stream zin{};
  inflateInit2(&zin, -15);
  const auto inflateOnce = [&] {
    inflateReset(&zin);
    zin.next_in = deflated.data();
    zin.avail_in = static_cast<uInt>(deflated.size());
    zin.next_out = inflated.data();
    zin.avail_out = static_cast<uInt>(inflated.size());
    inflate(&zin, Z_FINISH);
  };

  const Pair p = Measure(decode, inflateOnce, text.size(), 15, 0);
  inflateEnd(&zin);
  if (!right || decoded != text || inflated != text) {
    printf("bench_ppm: order %d text round trip differs\n", order);
    return 1;
  }
  printf("  order %-2d  PPM %6.1f MB/s, zlib inflate %7.1f MB/s, ratio %6.4f  (%zu -> %zu bytes; deflate %zu)\n", order,
         p.ours, p.reference, p.ratio, text.size(), encoder.out.size() - 64, deflated.size());
  return 0;
}

}  // namespace

int main() {
  if (const int r = CorpusFigure()) return r;
  const std::vector<uint8_t> text = MakeText(1 << 20);
  printf("bench_ppm: generated text, model alone\n");
  for (const int order : {4, 6, 8})
    if (const int r = TextFigure(text, order)) return r;
  return 0;
}
