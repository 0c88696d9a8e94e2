// Writes the seed inputs of every fuzz target: archives from the fixture writer and the real corpus, packed
// streams of the corpus's entries and of the sample packer, filter programs and standard filter runs.
//   fuzz_seeds OUTPUT_DIR [CORPUS_DIR]
#include <dirent.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "lz_corpus_entries.h"
#include "lz_sample_encoder.h"
#include "lz_stream_builder.h"
#include "pack/archive_writer.h"
#include "pack/lz_encoder.h"
#include "vm_assembler.h"

namespace {

bool WriteSeed(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  mkdir(folder.c_str(), 0755);
  FILE* file = fopen((folder + "/" + name).c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return fclose(file) == 0 && written;
}

std::vector<uint8_t> SampleText(size_t size) {
  static const char kWords[] = "the window is flushed when fewer than 260 bytes are free; ";
  std::vector<uint8_t> text;
  for (size_t i = 0; text.size() < size; i++) text.push_back(static_cast<uint8_t>(kWords[i % (sizeof kWords - 1)]));
  for (size_t i = 0; i < text.size(); i += 97) text[i] = static_cast<uint8_t>('A' + i % 26);
  return text;
}

std::vector<uint8_t> WithVersionByte(uint8_t version, const std::vector<uint8_t>& stream) {
  std::vector<uint8_t> seed{static_cast<uint8_t>(version == 36 ? 1 : 0)};
  seed.insert(seed.end(), stream.begin(), stream.end());
  return seed;
}

// A stream with literals, matches, a filter over part of the output and a second table.
std::vector<uint8_t> FilteredStream() {
  LzStreamBuilder b;
  b.Tables();
  b.Literals(SampleText(300));
  FilterRecordFields filter;
  filter.hasNumber = true;
  filter.number = 1;
  filter.hasLength = true;
  filter.blockLength = 64;
  filter.code = VmAssembler().OpB(VmOpcode::Inc, AtAddress(0)).Code();
  b.Filter(filter);
  for (int i = 0; i < 8; i++) b.Match(40, 300);
  b.NewTables();
  b.Tables();
  b.Literals(SampleText(50));
  b.EndOfEntry(false);
  return b.Finish();
}

void ArchiveSeeds(const std::string& out) {
  const std::string folder = out + "/archive";
  ArchiveWriter plain;
  plain.Begin();
  plain.AddComment("setup comment");
  plain.AddFolder("docs");
  plain.AddFile("docs\\readme.txt", "read me");
  PackEntry packed = FileEntry("packed.txt", "");
  const std::vector<uint8_t> text = SampleText(5000);
  packed.data = text;
  packed.rawPacked = true;
  packed.packed = EncodeLzSample(text);
  packed.method = '3';
  plain.Add(packed);
  plain.End();
  WriteSeed(folder, "fixture_plain.quz", plain.bytes);

  ArchiveWriter encrypted;
  encrypted.Begin();
  PackEntry secret = FileEntry("secret.txt", "classified");
  secret.password = "password";
  secret.hasSalt = true;
  encrypted.Add(secret);
  encrypted.AddFile("open.txt", "open");
  encrypted.End();
  WriteSeed(folder, "fixture_encrypted.quz", encrypted.bytes);

  const std::vector<ArchiveWriter> volumes =
      VolumeSetWriters(FileEntry("split.bin", std::string(3000, 's')), {1000}, true);
  WriteSeed(folder, "fixture_volume1.quz", volumes[0].bytes);
}

void StreamSeeds(const std::string& out, const std::string& corpus) {
  std::vector<std::vector<uint8_t>> lz;
  std::vector<std::vector<uint8_t>> ppm;
  lz.push_back(WithVersionByte(29, EncodeLzSample(SampleText(20000))));
  lz.push_back(WithVersionByte(29, FilteredStream()));
  // PPM streams of this packer's own, so that the PPM target has seeds where the corpus is not at hand:
  // a small model that fills and restarts, and the default one.
  const std::vector<uint8_t> text = SampleText(30000);
  for (const int memoryMb : {1, 64}) {
    PpmSettings everyBlock;
    everyBlock.use = PpmSettings::Use::Always;
    everyBlock.order = memoryMb == 1 ? 16 : 6;
    everyBlock.memoryMb = memoryMb;
    lz.push_back(WithVersionByte(29, PackLz(text.data(), text.size(), 5, false, everyBlock)));
    if (lz.back().size() > 1 && (lz.back()[1] & 0x80) != 0) ppm.push_back(lz.back());
  }
  if (DIR* dir = opendir(corpus.c_str())) {
    while (dirent* found = readdir(dir)) {
      const std::string name = found->d_name;
      if (name.size() < 4 || name.compare(name.size() - 4, 4, ".quz") != 0) continue;
      std::vector<CorpusEntry> entries;
      if (!ReadCorpusEntries(corpus + "/" + name, entries)) continue;
      for (const CorpusEntry& entry : entries) {
        if (entry.method == '0' || entry.packed.empty() || entry.packed.size() > 200000) continue;
        if (entry.unpackVersion != 29 && entry.unpackVersion != 36) continue;
        // PPM streams seed the LZ targets too: the decoder switches between the two block kinds.
        lz.push_back(WithVersionByte(static_cast<uint8_t>(entry.unpackVersion), entry.packed));
        if ((entry.packed[0] & 0x80) != 0) ppm.push_back(lz.back());
      }
    }
    closedir(dir);
  }
  for (size_t i = 0; i < lz.size(); i++) {
    WriteSeed(out + "/lz", "stream" + std::to_string(i), lz[i]);
    WriteSeed(out + "/lz_differential", "stream" + std::to_string(i), lz[i]);
  }
  for (size_t i = 0; i < ppm.size(); i++) {
    // The PPM target reads the stream without the version byte.
    WriteSeed(out + "/ppm", "stream" + std::to_string(i), std::vector<uint8_t>(ppm[i].begin() + 1, ppm[i].end()));
  }
}

// Round trips: text and bytes of every value, at each level, solid and not, cut into entries.
void RoundTripSeeds(const std::string& out) {
  const std::vector<uint8_t> text = SampleText(6000);
  std::vector<uint8_t> ramp(3000);
  for (size_t i = 0; i < ramp.size(); i++) ramp[i] = static_cast<uint8_t>(i * i >> 3);
  const std::vector<uint8_t> payloads[] = {text, ramp, {}};
  int number = 0;
  for (const auto& payload : payloads) {
    for (uint8_t settings : {0x00, 0x19, 0x22, 0x3B, 0x0C}) {
      for (uint8_t ppm = 0; ppm < 4; ppm++) {
        std::vector<uint8_t> seed = {settings, 0x52, ppm};
        seed.insert(seed.end(), payload.begin(), payload.end());
        WriteSeed(out + "/round_trip", "input" + std::to_string(number++), seed);
      }
    }
  }
}

void FilterSeeds(const std::string& out) {
  const std::string folder = out + "/filter_vm";
  std::vector<uint8_t> registers(28, 0);
  const std::vector<uint8_t> block = SampleText(4096);
  const std::vector<std::vector<uint8_t>> programs = {
      VmAssembler().OpB(VmOpcode::Inc, AtAddress(0)).Code(),
      VmAssembler()
          .OpB(VmOpcode::Inc, At(0))
          .Op(VmOpcode::Inc, R(0))
          .Op(VmOpcode::Cmp, R(0), R(4))
          .Op(VmOpcode::Jb, Target(0))
          .Code(),
      VmAssembler()
          .Op(VmOpcode::Mov, AtAddress(VmGlobalAddress + VmGlobalOutputPos), Imm(1))
          .Op(VmOpcode::Sub, AtAddress(VmGlobalAddress + VmGlobalBlockLength), Imm(1))
          .Code(),
  };
  for (size_t i = 0; i < programs.size(); i++) {
    std::vector<uint8_t> seed{0, static_cast<uint8_t>(programs[i].size())};
    seed.insert(seed.end(), programs[i].begin(), programs[i].end());
    seed.insert(seed.end(), registers.begin(), registers.end());
    seed.insert(seed.end(), block.begin(), block.end());
    WriteSeed(folder, "program" + std::to_string(i), seed);
  }
  // Each standard filter, with a channel count or width in R0 and a position in R1 where it reads them.
  for (uint8_t type = 1; type <= 7; type++) {
    std::vector<uint8_t> seed{static_cast<uint8_t>(type * 2 + 1)};
    std::vector<uint8_t> standardRegisters = registers;
    standardRegisters[0] = type == 4 ? 30 : 3;
    standardRegisters[4] = 1;
    seed.insert(seed.end(), standardRegisters.begin(), standardRegisters.end());
    seed.insert(seed.end(), block.begin(), block.end());
    WriteSeed(folder, "standard" + std::to_string(type), seed);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: fuzz_seeds OUTPUT_DIR [CORPUS_DIR]\n");
    return 2;
  }
  const std::string out = argv[1];
  mkdir(out.c_str(), 0755);
  ArchiveSeeds(out);
  StreamSeeds(out, argc > 2 ? argv[2] : "");
  FilterSeeds(out);
  RoundTripSeeds(out);
  return 0;
}
