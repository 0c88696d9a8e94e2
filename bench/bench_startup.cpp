// Start-up cost of the POSIX module: a tiny tree packed as a stored archive, appended to the module and run
// silently into a fresh folder, against `unzip -q -o` of the same tree as a stored zip, in the same run. On
// an archive this small the work is the start of the process (loading, relocation, first touches of memory),
// so the figure is processor time per run and the page faults each run takes. `quz x` of the same archive is
// shown beside them: the module should cost no more than the archiver on the same engine. QUZ_BENCH_OLD_SFX
// may name an earlier build of the module, timed in the same run on the same archive.
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "child_process.h"

namespace {

constexpr int kRounds = 200;

bool WriteFile(const std::string& path, size_t size, char fill) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::string text;
  for (size_t i = 0; i < size; i++) text += static_cast<char>(i % 61 == 60 ? '\n' : fill + static_cast<char>(i % 7));
  const bool written = fwrite(text.data(), 1, text.size(), f) == text.size();
  return fclose(f) == 0 && written;
}

bool Concatenate(const std::string& a, const std::string& b, const std::string& to) {
  const ChildCost c = RunChild({"cat", a, b}, to);
  return c.exitCode == 0 && chmod(to.c_str(), 0755) == 0;
}

}  // namespace

int main() {
  if (!HaveProgram("unzip") || !HaveProgram("zip")) {
    printf("bench_startup: unzip or zip missing, nothing measured\n");
    return 0;
  }
  char folderTemplate[] = "/tmp/quz-bench-startup.XXXXXX";
  const char* folder = mkdtemp(folderTemplate);
  if (folder == nullptr || chdir(folder) != 0) return 1;
  const std::string module = QUZ_SFX_PATH;
  const std::string quz = QUZ_CLI_PATH;

  // A small installer's worth: a read-me, a settings file and a data file in a sub-folder.
  bool ready = mkdir("tree", 0755) == 0 && mkdir("tree/data", 0755) == 0 && WriteFile("tree/README", 1500, 'a') &&
               WriteFile("tree/settings.ini", 200, 'k') && WriteFile("tree/data/table.txt", 6000, '0');
  ready = ready && RunChild({quz, "_store", "tree.quz", "tree"}).exitCode == 0 &&
          Concatenate(module, "tree.quz", "setup") && RunChild({"zip", "-q", "-0", "-r", "tree.zip", "tree"}).exitCode == 0;
  if (!ready) {
    printf("bench_startup: could not prepare the archives in %s\n", folder);
    return 1;
  }

  ChildTally sfx{"module -s", {"./setup", "-s", "-dout-sfx"}, "out-sfx"};
  ChildTally unzip{"unzip -q -o", {"unzip", "-q", "-o", "tree.zip", "-d", "out-zip"}, "out-zip"};
  ChildTally cli{"quz x", {quz, "x", "tree.quz", "-o", "out-quz"}, "out-quz"};
  const char* oldModule = getenv("QUZ_BENCH_OLD_SFX");
  ChildTally old{"old module", {"./old-setup", "-s", "-dout-old"}, "out-old"};
  if (oldModule != nullptr && !Concatenate(oldModule, "tree.quz", "old-setup")) oldModule = nullptr;
  // Each round starts with the next program in turn: a run costs a little more or less by what ran just before
  // it (caches, the page allocator), which no program may gain from a fixed place.
  std::vector<ChildTally*> order = {&sfx, &unzip, &cli};
  if (oldModule != nullptr) order.push_back(&old);
  for (int i = 0; i < kRounds; i++) {
    for (size_t k = 0; k < order.size(); k++) order[(i + k) % order.size()]->RunOnce();
  }
  RunChild({"rm", "-rf", folder});
  if (sfx.failed || unzip.failed || cli.failed || old.failed) {
    printf("bench_startup: a run failed (module %d, unzip %d, quz %d, old module %d)\n", sfx.failed, unzip.failed,
           cli.failed, old.failed);
    return 1;
  }
  printf("bench_startup: tiny stored archive (3 files, 7.7 kB), %d runs each, CPU time of the child processes\n",
         kRounds);
  for (ChildTally* t : {&sfx, &unzip, &cli, &old})
    if (t != &old || oldModule != nullptr)
      printf("  %-12s %7.1f us/run  %5ld page faults\n", t->name.c_str(), t->cpu / kRounds * 1e6, t->MedianFaults());
  printf("  ratio        %7.3f (unzip / module; above 1 the module starts faster)\n", unzip.cpu / sfx.cpu);
  printf("  ratio        %7.3f (quz x / module)\n", cli.cpu / sfx.cpu);
  if (oldModule != nullptr) {
    printf("  ratio        %7.3f (unzip / old module)\n", unzip.cpu / old.cpu);
    printf("  ratio        %7.3f (old module / module)\n", old.cpu / sfx.cpu);
  }
  return 0;
}
