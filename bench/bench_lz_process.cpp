// LZ decoding as a user meets it: `quz t` and `quz x` of an archive that `quz a -m3 -mc-` made (LZ only),
// against `zstd -t` and `zstd -d` (to a file) of the same data packed by zstd at levels 3 and 19, every program
// run as a child process in the same run. Two texts: tens of MiB of this machine's documentation, and 20 MB of one page
// repeated with small changes (about 1000:1), where the start of the process and the first touches of memory
// weigh as much as the decoding. Everything lives in a tmpfs folder (/dev/shm when there is one), so that
// extraction measures the program and not the disk.
// Each figure is the CPU time (user and system, from the kernel's accounting of the child) summed over the
// rounds, with the median page faults and the peak memory (max RSS) of one run; the ratio is zstd's time over
// ours, above 1 when we are faster. QUZ_BENCH_OLD_QUZ may name an earlier build of quz, timed in the same run
// on the same archives. Last, the peak memory of `quz x` and of the module on the shared corpus and on the
// documentation archive, whose entry uses the whole 4 MiB window.
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "machine_text.h"

namespace {

constexpr int kRounds = 12;
constexpr size_t kDocumentationSize = 32u << 20;
constexpr size_t kRedundantSize = 20000000;

bool WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = fwrite(data.data(), 1, data.size(), f) == data.size();
  return fclose(f) == 0 && written;
}

long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// One page of text repeated with a counter that changes from copy to copy: long matches over the whole window.
std::vector<uint8_t> RedundantText(const std::vector<uint8_t>& source) {
  const std::string page(source.begin(), source.begin() + std::min<size_t>(source.size(), 20000));
  std::vector<uint8_t> text;
  for (int copy = 0; text.size() < kRedundantSize; copy++) {
    const std::string head = "<div class=\"page\" id=\"p" + std::to_string(copy % 13) + "\">\n";
    text.insert(text.end(), head.begin(), head.end());
    text.insert(text.end(), page.begin(), page.end());
  }
  text.resize(kRedundantSize);
  return text;
}

// Times quz (and the earlier quz when given) against zstd at both levels on one text, testing and extracting.
bool CompareOnText(const std::string& title, const std::string& file, const std::string& quz, const char* oldQuz) {
  const std::string archive = file + ".quz";
  bool ready = RunChild({quz, "a", "-m3", "-mc-", archive, file}).exitCode == 0;
  for (const char* level : {"-3", "-19"})
    ready = ready && RunChild({"zstd", "-q", "-f", level, file, "-o", file + level + ".zst"}).exitCode == 0;
  if (!ready) {
    printf("bench_lz_process: could not pack %s\n", file.c_str());
    return false;
  }
  const long size = FileSize(file);
  printf("bench_lz_process: %s, %ld bytes; packed: quz -m3 %ld, zstd -3 %ld, zstd -19 %ld\n", title.c_str(), size,
         FileSize(archive), FileSize(file + "-3.zst"), FileSize(file + "-19.zst"));
  std::vector<ChildTally> test = {
      {"quz t", {quz, "t", archive}, ""},
      {"zstd -t (-3)", {"zstd", "-q", "-t", file + "-3.zst"}, ""},
      {"zstd -t (-19)", {"zstd", "-q", "-t", file + "-19.zst"}, ""},
  };
  std::vector<ChildTally> extract = {
      {"quz x", {quz, "x", "-o", "out-quz", archive}, "out-quz"},
      {"zstd -d (-3)", {"zstd", "-q", "-f", "-d", file + "-3.zst", "-o", "out-zstd"}, "out-zstd"},
      {"zstd -d (-19)", {"zstd", "-q", "-f", "-d", file + "-19.zst", "-o", "out-zstd"}, "out-zstd"},
  };
  if (oldQuz != nullptr) {
    test.push_back({"old quz t", {oldQuz, "t", archive}, ""});
    extract.push_back({"old quz x", {oldQuz, "x", "-o", "out-old", archive}, "out-old"});
  }
  for (int round = 0; round < kRounds; round++) {
    for (ChildTally& t : test) t.RunOnce();
    for (ChildTally& t : extract) t.RunOnce();
  }
  for (std::vector<ChildTally>* group : {&test, &extract}) {
    for (ChildTally& t : *group) {
      if (t.failed) {
        printf("bench_lz_process: %s failed on %s\n", t.name.c_str(), file.c_str());
        return false;
      }
      printf("  %-14s %8.2f ms/run %7.0f MB/s %6ld page faults %7ld kB max RSS\n", t.name.c_str(),
             t.cpu / kRounds * 1e3, static_cast<double>(size) * kRounds / t.cpu / 1e6, t.MedianFaults(), t.maxRssKb);
    }
    ChildTally& ours = (*group)[0];
    for (size_t i = 1; i < group->size(); i++)
      printf("  ratio %-24s %6.2f (goal >= 1.0 against zstd; above 1 quz is faster)\n",
             ((*group)[i].name + " / " + ours.name).c_str(), (*group)[i].cpu / ours.cpu);
  }
  return true;
}

// The first volume and password of each archive the corpus lists.
struct CorpusArchive {
  std::string path;
  std::string password;
};
std::vector<CorpusArchive> CorpusArchives(const std::string& folder) {
  std::vector<CorpusArchive> archives;
  std::ifstream list(folder + "/expected.tsv");
  std::string line;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    CorpusArchive a;
    std::getline(fields, a.path, '\t');
    std::getline(fields, a.password, '\t');
    a.path = folder + "/" + a.path;
    if (a.password == "-") a.password.clear();
    archives.push_back(a);
  }
  return archives;
}

// The largest RSS of one extraction of each archive, whatever its exit code (some corpus archives end with a
// warning or a CRC failure on purpose).
void PeakMemory(const std::string& quz, const std::string& module, const std::string& documentationArchive) {
  std::vector<CorpusArchive> archives = CorpusArchives(QUZ_SOURCE_DIR "/../shared/corpus");
  long quzCorpus = 0, moduleCorpus = 0;
  for (const CorpusArchive& a : archives) {
    std::vector<std::string> cli = {quz, "x", "-y", "-o", "out-peak"};
    if (!a.password.empty()) cli.insert(cli.end(), {"-p", a.password});
    cli.push_back(a.path);
    quzCorpus = std::max(quzCorpus, RunChild(cli).maxRssKb);
    RunChild({"rm", "-rf", "out-peak"});
    if (RunChild({"cat", module, a.path}, "setup").exitCode != 0 || chmod("setup", 0755) != 0) continue;
    std::vector<std::string> sfx = {"./setup", "-s", "-y", "--noexec", "-dout-peak"};
    if (!a.password.empty()) sfx.insert(sfx.end(), {"-p", a.password});
    moduleCorpus = std::max(moduleCorpus, RunChild(sfx).maxRssKb);
    RunChild({"rm", "-rf", "out-peak"});
  }
  const long quzLarge = RunChild({quz, "x", "-o", "out-peak", documentationArchive}).maxRssKb;
  RunChild({"rm", "-rf", "out-peak"});
  long moduleLarge = 0;
  if (RunChild({"cat", module, documentationArchive}, "setup").exitCode == 0 && chmod("setup", 0755) == 0)
    moduleLarge = RunChild({"./setup", "-s", "--noexec", "-dout-peak"}).maxRssKb;
  RunChild({"rm", "-rf", "out-peak"});
  printf("bench_lz_process: peak memory (max RSS) of one extraction\n");
  printf("  quz x    %6ld kB on the corpus (%zu archives), %6ld kB on the documentation archive (4 MiB window)\n",
         quzCorpus, archives.size(), quzLarge);
  printf("  module   %6ld kB on the corpus (%zu archives), %6ld kB on the documentation archive (4 MiB window)\n",
         moduleCorpus, archives.size(), moduleLarge);
}

}  // namespace

int main() {
  if (!HaveProgram("zstd")) {
    printf("bench_lz_process: zstd missing, nothing measured\n");
    return 0;
  }
  const char* tmpfs = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string folderTemplate = std::string(tmpfs) + "/quz-bench-lz.XXXXXX";
  const char* folder = mkdtemp(folderTemplate.data());
  if (folder == nullptr || chdir(folder) != 0) return 1;
  const std::string quz = QUZ_CLI_PATH;
  const char* oldQuz = getenv("QUZ_BENCH_OLD_QUZ");

  // The texts are made by a child of their own: a child process starts with its parent's peak memory as its
  // own, so the bench must stay small for the peak figures of the programs it runs to mean anything.
  const pid_t maker = fork();
  if (maker == 0) {
    const std::vector<uint8_t> documentation = MachineText(kDocumentationSize);
    _exit(WriteFile("doc.txt", documentation) && WriteFile("pages.html", RedundantText(documentation)) ? 0 : 1);
  }
  int status = 1;
  bool ok = maker > 0 && waitpid(maker, &status, 0) == maker && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  ok = ok && CompareOnText("machine documentation text", "doc.txt", quz, oldQuz) &&
       CompareOnText("one page repeated (redundant)", "pages.html", quz, oldQuz);
  if (ok) PeakMemory(quz, QUZ_SFX_PATH, "doc.txt.quz");
  RunChild({"rm", "-rf", folder});
  return ok ? 0 : 1;
}
