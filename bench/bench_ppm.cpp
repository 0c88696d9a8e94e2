// PPM decoding speed:
//  - a real entry through the whole decoder against the LZ decoder's speed on the same file packed with LZ,
//    both in the same run. PPM trades speed for size, so the ratio shows what a PPM block costs against an LZ
//    block of the same data.
//  - tens of MiB of documentation text and of C and C++ headers gathered from this machine, packed at orders
//    4, 6, 8 and 16 with 16 to 256 MB of model memory by the tests' encoder, decoded by the model alone. The
//    reference is the decoder as it stood before its speed work, built into this program from that revision;
//    xz -d and zstd -d of the same data are shown for scale (CPU time of the child process).
// QUZ_BENCH_PPM_MB sets the size of each data set (default 24), QUZ_BENCH_ROUNDS the timed rounds (default 3),
// QUZ_BENCH_PPM_ORDER keeps only the figures of one order.
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/unit/unpack/ppm_test_encoder.h"
#include "crypt/crc32.h"
#include "bench_timing.h"
#include "child_process.h"
#include "ppm_baseline.h"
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
// ones that were left alone. On a busy machine no slice may be left alone: then the median of the ratios
// of neighbouring slices, taken in the order ours, reference, reference, ours, so that a load that grows
// or fades during a round favours neither side, is the steadier figure.
struct Pair {
  double ours, reference, ratio, pairedRatio;
};
template <typename A, typename B>
Pair Measure(A ours, B reference, size_t bytes, int rounds, double seconds) {
  double a = 0, b = 0;
  std::vector<double> ratios;
  for (int i = 0; i < rounds; i++) {
    const bool oursFirst = i % 2 == 0;
    const double first = oursFirst ? Slice(ours, bytes, seconds) : Slice(reference, bytes, seconds);
    const double second = oursFirst ? Slice(reference, bytes, seconds) : Slice(ours, bytes, seconds);
    const double mine = oursFirst ? first : second;
    const double theirs = oursFirst ? second : first;
    a = std::max(a, mine);
    b = std::max(b, theirs);
    ratios.push_back(mine / theirs);
  }
  std::sort(ratios.begin(), ratios.end());
  const size_t n = ratios.size();
  const double median = n % 2 == 1 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
  return {a, b, a / b, median};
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

size_t EnvNumber(const char* name, size_t fallback) {
  const char* text = getenv(name);
  return text != nullptr && atol(text) > 0 ? static_cast<size_t>(atol(text)) : fallback;
}

// Appends a file's bytes (gzip files unpacked) when it is text: no zero bytes and few control characters.
void AppendText(const std::string& path, std::vector<uint8_t>& data, size_t limit) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (f == nullptr) return;
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  int n;
  while ((n = gzread(f, buffer, sizeof buffer)) > 0 && bytes.size() < limit) bytes.insert(bytes.end(), buffer, buffer + n);
  gzclose(f);
  size_t control = 0;
  for (const uint8_t b : bytes) {
    if (b == 0) return;
    control += b < 9 || (b > 13 && b < 32);
  }
  if (control * 100 > bytes.size()) return;
  data.insert(data.end(), bytes.begin(), bytes.end());
}

// The text files under a folder in name order, until `size` bytes are gathered.
std::vector<uint8_t> GatherText(const char* folder, size_t size) {
  namespace fs = std::filesystem;
  std::vector<std::string> paths;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (it->is_regular_file(error)) paths.push_back(it->path().string());
  std::sort(paths.begin(), paths.end());
  std::vector<uint8_t> data;
  for (const std::string& path : paths) {
    if (data.size() >= size) break;
    AppendText(path, data, size);
  }
  if (data.size() > size) data.resize(size);
  return data;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = fwrite(data.data(), 1, data.size(), f) == data.size();
  return fclose(f) == 0 && written;
}

// MB/s of a peer decompressor on a file it packed, the best of `rounds` runs; 0 when the peer is missing.
double PeerSpeed(const char* name, const char* level, const std::string& textPath, size_t size, int rounds) {
  if (!HaveProgram(name)) return 0;
  const std::string packed = textPath + "." + name;
  if (RunChild({name, level, "-c", textPath}, packed).exitCode != 0) return 0;
  double best = 1e9;
  for (int i = 0; i < rounds; i++) {
    const ChildCost c = RunChild({name, "-d", "-c", packed});
    if (c.exitCode != 0) return 0;
    best = std::min(best, c.cpuSeconds);
  }
  remove(packed.c_str());
  return static_cast<double>(size) / best / 1e6;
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

// Resident memory of the process in bytes.
size_t ResidentBytes() {
  FILE* f = fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  unsigned long pages = 0, resident = 0;
  const bool read = fscanf(f, "%lu %lu", &pages, &resident) == 2;
  fclose(f);
  return read ? resident * static_cast<size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

struct DataSet {
  const char* name;
  std::vector<uint8_t> text;
  double xz = 0, zstd = 0;  // MB/s
};

int PpmFigure(const DataSet& set, int order, int memoryMb, bool withBaseline, int rounds) {
  // A fresh decoder for each figure on both sides, so that each first decode touches fresh model memory.
  BaselinePpmDecoder* const baseline = withBaseline ? NewBaselinePpmDecoder() : nullptr;
  PpmTestEncoder encoder;
  encoder.StartNewModel(order, memoryMb - 1);
  for (const uint8_t b : set.text) encoder.Encode(b);
  encoder.Finish();
  const size_t packedSize = encoder.out.size();
  // Past its end the range decoder reads whatever follows; zeros keep that inside the buffer.
  encoder.out.resize(encoder.out.size() + 64, 0);

  MemoryInput in(encoder.out);
  PpmModel model;
  std::vector<uint8_t> decoded(set.text.size());
  bool right = true;
  const auto decode = [&] {
    in.Rewind();
    int escapeByte = 2;
    if (!model.StartBlock(in.input, escapeByte)) right = false;
    // In runs, as the LZ decoder takes plain bytes; no byte stops a run, as the text has no control codes.
    for (uint32_t done = 0, stored = 0; right && done < decoded.size(); done += stored) {
      if (model.DecodeRun(decoded.data() + done, static_cast<uint32_t>(decoded.size() - done), 256, stored) !=
          PpmModel::RunEnd::Paused)
        right = false;
      if (in.input.reader.bytePos > in.input.refillBorder) in.input.RefillInput();
    }
  };
  std::vector<uint8_t> old(set.text.size());
  const auto decodeBaseline = [&] {
    if (!BaselinePpmDecode(baseline, encoder.out.data(), encoder.out.size(), old.data(), old.size())) right = false;
  };
  // The first decodes touch the model memory for the first time: their page faults show what the page size
  // of the model memory costs.
  const long faultsBefore = MinorFaults();
  const size_t residentBefore = ResidentBytes();
  decode();
  const long faultsOurs = MinorFaults() - faultsBefore;
  // What the decoder holds beyond its model memory: the model object's tables and the input buffer.
  const double decoderMb = static_cast<double>(ResidentBytes() - residentBefore) / (1 << 20);
  if (baseline != nullptr) decodeBaseline();
  const long faultsBaseline = MinorFaults() - faultsBefore - faultsOurs;
  if (!right || decoded != set.text || (baseline != nullptr && old != set.text)) {
    printf("bench_ppm: %s at order %d decoded wrong\n", set.name, order);
    DeleteBaselinePpmDecoder(baseline);
    return 1;
  }
  double ours = 0, before = 0, paired = 0;
  if (baseline != nullptr) {
    const Pair p = Measure(decode, decodeBaseline, set.text.size(), rounds, 0);
    ours = p.ours;
    before = p.reference;
    paired = p.pairedRatio;
  } else {
    ours = Measure(decode, decode, set.text.size(), rounds, 0).ours;
  }
  if (!right || decoded != set.text) {
    printf("bench_ppm: %s at order %d decoded wrong\n", set.name, order);
    DeleteBaselinePpmDecoder(baseline);
    return 1;
  }
  printf("  %-13s order %-2d %3d MB  %4.2f bits/byte  PPM %6.2f MB/s", set.name, order, memoryMb,
         8.0 * static_cast<double>(packedSize) / static_cast<double>(set.text.size()), ours);
  printf("  memory %5.1f MB", decoderMb);
  if (baseline != nullptr)
    printf("  before %6.2f MB/s  ratio %5.3f  paired %5.3f  faults %ld/%ld", before, ours / before, paired, faultsOurs,
           faultsBaseline);
  if (set.xz > 0) printf("  | xz -d %5.3f", ours / set.xz);
  if (set.zstd > 0) printf("  zstd -d %5.3f", ours / set.zstd);
  printf("\n");
  DeleteBaselinePpmDecoder(baseline);
  return 0;
}

int DataSetFigures() {
  const size_t size = EnvNumber("QUZ_BENCH_PPM_MB", 24) << 20;
  const int rounds = static_cast<int>(EnvNumber("QUZ_BENCH_ROUNDS", 3));
  const int onlyOrder = static_cast<int>(EnvNumber("QUZ_BENCH_PPM_ORDER", 0));
  DataSet sets[2] = {{"documentation", GatherText("/usr/share/doc", size)},
                     {"C/C++ headers", GatherText("/usr/include", size)}};
  char folderTemplate[] = "/tmp/quz-bench-ppm.XXXXXX";
  const char* folder = mkdtemp(folderTemplate);
  for (DataSet& set : sets) {
    if (set.text.size() < (1u << 20) || folder == nullptr) continue;
    const std::string path = std::string(folder) + "/text";
    if (WriteFile(path, set.text)) {
      set.xz = PeerSpeed("xz", "-6", path, set.text.size(), rounds);
      set.zstd = PeerSpeed("zstd", "-12", path, set.text.size(), rounds);
    }
    remove(path.c_str());
  }
  if (folder != nullptr) rmdir(folder);

  BaselinePpmDecoder* const probe = NewBaselinePpmDecoder();
  const bool withBaseline = probe != nullptr;
  DeleteBaselinePpmDecoder(probe);
  printf("bench_ppm: model alone on text of this machine, %zu MiB a set, best of %d rounds\n"
         "  ratio = our speed / the decoder's before its speed work (above 1 we got faster), from the best slice\n"
         "  of each; paired = the median ratio of neighbouring slices, steadier on a busy machine; page faults of the\n"
         "  first decode, now/before; memory: what the first decode of ours added to the resident memory, the\n"
         "  model memory it reached (in 2 MiB pages) and the rest: the decoder's peak is its model memory plus a\n"
         "  constant %zu KiB of tables and input buffer;\n"
         "  after |: our speed / xz -d and zstd -d (-6, -12) of the same data, CPU time of the child\n",
         size >> 20, rounds, (sizeof(PpmModel) + BitReader::kBufferSize + BitReader::kSlack) >> 10);
  if (!withBaseline) printf("  (no baseline decoder in this build)\n");
  static const struct {
    int order, memoryMb;
  } kConfigs[] = {{4, 16}, {6, 64}, {8, 64}, {16, 256}};
  int status = 0;
  for (const DataSet& set : sets) {
    if (set.text.size() < (1u << 20)) {
      printf("  %s: less than 1 MiB of text found, skipped\n", set.name);
      continue;
    }
    for (const auto& c : kConfigs)
      if (onlyOrder == 0 || c.order == onlyOrder) status |= PpmFigure(set, c.order, c.memoryMb, withBaseline, rounds);
  }
  return status;
}

}  // namespace

int main() {
  if (const int r = CorpusFigure()) return r;
  return DataSetFigures();
}
