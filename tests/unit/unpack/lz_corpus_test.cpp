// Real LZ streams from another packer: every compressed entry must decode to its stored CRC, and damaged
// copies of them must decode to something without touching memory outside the decoder's buffers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lz_corpus_entries.h"
#include "unpack/lz_decoder.h"
#include "unpack/packed_data_pipe.h"

namespace {

std::string CorpusPath(const char* name) { return std::string(QUZ_SOURCE_DIR "/../shared/corpus/") + name; }

// Decodes every compressed entry in archive order with one decoder, as an extraction run does.
// Returns the number of entries decoded; crcOk counts those whose CRC matched.
int DecodeAll(const std::vector<CorpusEntry>& entries, int& crcOk) {
  PackedDataPipe pipe;
  LzDecoder decoder(&pipe);
  decoder.AllocateWindow();
  int decoded = 0;
  crcOk = 0;
  for (const CorpusEntry& e : entries) {
    if (e.method == '0') continue;
    pipe.InputFromMemory(e.packed.data(), static_cast<int64_t>(e.packed.size()));
    pipe.bytesWritten = 0;
    pipe.outputCrc = 0xFFFFFFFF;
    decoder.targetSize = e.unpackedSize;
    decoder.Run(e.unpackVersion, e.solid);
    decoded++;
    if (pipe.outputCrc == ~e.dataCrc && static_cast<int64_t>(pipe.bytesWritten) == e.unpackedSize) crcOk++;
  }
  return decoded;
}

TEST(LzCorpus, RealEntriesDecodeToTheirCrc) {
  struct Case {
    const char* archive;
    int compressedEntries;
  };
  for (const Case& c : {Case{"lz_normal.quz", 3}, Case{"comment_lz.quz", 1}, Case{"ppmd_best.quz", 3}}) {
    SCOPED_TRACE(c.archive);
    std::vector<CorpusEntry> entries;
    if (!ReadCorpusEntries(CorpusPath(c.archive), entries)) GTEST_SKIP() << "corpus absent";
    int crcOk = 0;
    EXPECT_EQ(DecodeAll(entries, crcOk), c.compressedEntries);
    EXPECT_EQ(crcOk, c.compressedEntries);
  }
}

// Deterministic damage: single bytes flipped, runs overwritten, the stream cut short. Run under
// AddressSanitizer this shows any read or write outside a buffer; a hang fails by the test's timeout.
struct DamageCase {
  const char* archive;
  int variants;  // PPM variants are fewer: damaged PPM headers may ask for large model memory
};

class LzCorpusDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(LzCorpusDamage, DamagedStreamsDecodeWithoutFault) {
  std::vector<CorpusEntry> entries;
  if (!ReadCorpusEntries(CorpusPath(GetParam().archive), entries)) GTEST_SKIP() << "corpus absent";
  std::vector<CorpusEntry> lz;
  for (const CorpusEntry& e : entries)
    if (e.method != '0') lz.push_back(e);
  ASSERT_FALSE(lz.empty());

  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int variant = 0; variant < GetParam().variants; variant++) {
    std::vector<CorpusEntry> damaged = lz;
    for (CorpusEntry& e : damaged) {
      std::vector<uint8_t>& p = e.packed;
      if (p.empty()) continue;
      switch (variant % 4) {
        case 0:  // one flipped byte
          p[next() % p.size()] ^= static_cast<uint8_t>(1 + next() % 255);
          break;
        case 1:  // several random bytes
          for (int k = 0; k < 8; k++) p[next() % p.size()] = static_cast<uint8_t>(next());
          break;
        case 2: {  // a run of one value
          const size_t at = next() % p.size();
          const uint8_t value = (next() & 1) ? 0xFF : 0x00;
          for (size_t k = at; k < p.size() && k < at + 64; k++) p[k] = value;
          break;
        }
        default:  // cut short after a flip
          p[next() % p.size()] ^= 0x40;
          p.resize(next() % p.size());
          break;
      }
      // Damage may claim a bigger output; the decoder must still stop at the target.
      if (variant % 7 == 0) e.unpackedSize += next() % 100000;
    }
    int crcOk = 0;
    DecodeAll(damaged, crcOk);
  }
}

INSTANTIATE_TEST_SUITE_P(RealStreams, LzCorpusDamage,
                         ::testing::Values(DamageCase{"lz_normal.quz", 400}, DamageCase{"ppmd_best.quz", 80}));

}  // namespace
