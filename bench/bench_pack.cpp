// Packing benchmark: a text set (documentation of this machine) and a binary set (executables and libraries).
// First `quz a` itself, run as a process like a user runs it, at each level against gzip -6 and -9 on the same
// file: CPU seconds (user and system of the child), page faults and peak memory (max RSS), and the ratios the
// default level is held to (size against gzip -9, speed against gzip -6). Then, in this process, the encoder
// at each level, at the best level without PPM (-mc-) and with PPM models of orders 6 and 8 (choosing per piece,
// and PPM alone on the text), and the peers gzip -6/-9, zstd -3/-19 and xz -6/-9, all in this run. Prints sizes,
// CPU seconds and the ratios against gzip -9 (size) and gzip -6 (speed), xz -6 (size), xz -9 and zstd -19 (size
// and time), and the peak memory of the best level. Every packed stream is decoded again and compared, so a fast
// but wrong packer cannot look good here.
// Then, by the wall clock, quz a -m3 and -m5 on every core and on one against gzip -6, zstd -3, xz -6 and
// 7zz a -mx7, the peers using every core too, and again with this process held to two cores where it may run
// on more (QUZ_BENCH_THREADS=1 runs only that).
// QUZ_BENCH_QUICK=1 (or the argument --quick) runs only the processes at levels 1 to 3 against gzip, which is
// the check of the default level's targets. Everything is written in a private temporary folder, removed at
// the end, so that two runs at once do not meet.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "pack/pack_options.h"
#include "bench_timing.h"
#include "child_process.h"
#include "lz_stream_builder.h"
#include "pack/long_repeats.h"
#include "pack/lz_encoder.h"
#include "unpack/lz_decoder.h"
#include "unpack/packed_data_pipe.h"

namespace {

constexpr size_t kSetLimit = 32u << 20;

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> data;
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return data;
  uint8_t buffer[1 << 16];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) data.insert(data.end(), buffer, buffer + got);
  fclose(file);
  return data;
}

double ChildCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Writes a set to path with a shell command, at most kSetLimit bytes; false when nothing came.
bool MakeSet(const std::string& path, const std::string& command) {
  const std::string line = "(" + command + ") 2>/dev/null | head -c " + std::to_string(kSetLimit) + " > " + path;
  struct stat info {};
  return system(line.c_str()) == 0 && stat(path.c_str(), &info) == 0 && info.st_size > 0;
}

long FileSize(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

// A program run as a process on a set: its output's size and its cheapest run (CPU, faults, peak memory).
struct ProcessRow {
  std::string name;
  std::vector<std::string> argv;
  std::string stdoutPath;  // where its standard output goes ("" for nowhere)
  std::string output;      // the file it writes
  int rounds = 1;
  long size = -1;  // -1: a run failed
  ChildCost cost{};
  bool failed = false;
};

// Runs every program its rounds, taking turns, so that a busy spell of the machine falls on all of them alike.
void RunRounds(std::vector<ProcessRow>& rows) {
  int most = 0;
  for (const ProcessRow& row : rows) most = std::max(most, row.rounds);
  for (int round = 0; round < most; round++) {
    for (ProcessRow& row : rows) {
      if (round >= row.rounds || row.failed) continue;
      remove(row.output.c_str());
      const ChildCost cost = RunChild(row.argv, row.stdoutPath);
      row.failed = cost.exitCode != 0;
      if (round == 0 || cost.cpuSeconds < row.cost.cpuSeconds) row.cost = cost;
      if (!row.failed) row.size = FileSize(row.output);
    }
  }
  for (ProcessRow& row : rows) {
    if (row.failed) row.size = -1;
    remove(row.output.c_str());
  }
}

// `quz a` at each level (1 to 3 when quick) against gzip -6 and -9, every program a process on the same file.
// This runs before the sets are read into this process: a child's peak memory starts from its parent's.
void RunProcesses(const char* title, const std::string& path, bool quick) {
#ifdef QUZ_CLI_PATH
  const long inputSize = FileSize(path);
  printf("\n%s, as processes: %.1f MiB\n", title, inputSize / 1048576.0);
  const int rounds = quick ? 5 : 3;
  std::vector<ProcessRow> rows;
  rows.push_back({"gzip -6", {"gzip", "-6", "-c", path}, path + ".gz", path + ".gz", rounds});
  rows.push_back({"gzip -9", {"gzip", "-9", "-c", path}, path + ".gz9", path + ".gz9", rounds});
  for (int level = quick ? 1 : 0; level <= (quick ? 3 : 5); level++) {
    const std::string m = "-m" + std::to_string(level);
    const std::string archive = path + m + ".quz";
    rows.push_back({"quz a " + m, {QUZ_CLI_PATH, "a", "-y", m, archive, path}, "", archive, level >= 4 ? 1 : rounds});
  }
  RunRounds(rows);
  const ProcessRow& gzip6 = rows[0];
  const ProcessRow& gzip9 = rows[1];
  printf("%-10s %10s %7s %7s %8s %9s %9s %10s\n", "program", "bytes", "ratio", "CPU s", "faults", "peak MiB",
         "size/gz-9", "speed/gz-6");
  for (const ProcessRow& row : rows) {
    if (row.size < 0) {
      printf("%-10s failed or missing\n", row.name.c_str());
      continue;
    }
    printf("%-10s %10ld %6.2f%% %7.2f %8ld %9.1f %9.3f %10.2f\n", row.name.c_str(), row.size,
           100.0 * row.size / inputSize, row.cost.cpuSeconds, row.cost.minorFaults + row.cost.majorFaults,
           row.cost.maxRssKb / 1024.0, gzip9.size > 0 ? double(row.size) / gzip9.size : 0.0,
           row.cost.cpuSeconds > 0 ? gzip6.cost.cpuSeconds / row.cost.cpuSeconds : 0.0);
  }
  printf("(CPU: user and system of the child, best of %d runs taken in turns (1 at -m4, -m5); speed/gz-6 above 1:\n"
         "quz a is faster)\n", rounds);
#else
  (void)title;
  (void)path;
  (void)quick;
  printf("\nquz is not built with this bench: no process rows\n");
#endif
}

// A program's single run on a set, timed by the wall clock: threads count here, as users wait for the run.
struct WallRow {
  std::string name;
  std::vector<std::string> argv;
  std::string stdoutPath;
  std::string output;
  long size = -1;
  double seconds = 0;
  double cpuSeconds = 0;
};

void RunWall(WallRow& row) {
  remove(row.output.c_str());
  const auto start = std::chrono::steady_clock::now();
  const ChildCost cost = RunChild(row.argv, row.stdoutPath);
  row.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  row.cpuSeconds = cost.cpuSeconds;
  row.size = cost.exitCode == 0 ? FileSize(row.output) : -1;
  remove(row.output.c_str());
}

double LoadAverage() {
  FILE* file = fopen("/proc/loadavg", "r");
  double load = -1;
  if (file != nullptr) {
    if (fscanf(file, "%lf", &load) != 1) load = -1;
    fclose(file);
  }
  return load;
}

// The cores this process may run on, lowest first.
std::vector<int> AllowedCores() {
  std::vector<int> cores;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cores;
  for (int cpu = 0; cpu < CPU_SETSIZE; cpu++) {
    if (CPU_ISSET(cpu, &set)) cores.push_back(cpu);
  }
  return cores;
}

// Lets this process, and the programs it starts, run on the given cores only; false when the system refuses.
bool RunOnCores(const std::vector<int>& cores) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (const int cpu : cores) CPU_SET(cpu, &set);
  return !cores.empty() && sched_setaffinity(0, sizeof set, &set) == 0;
}

// quz a on the cores this process may run on and on one (-mt1) against the peers that use every core too, one
// run each by the wall clock: the targets of the packer's threads. -m5 is held to 7zz a -mx7 (time at most 1,
// size at most 1.03), -m3 to its own one-thread time (at least 1.8 times faster on 2 cores) and to gzip -6 (at
// least 2 times). withBestOnOne: -m5 -mt1 too (it takes longest and does not depend on the cores).
void RunThreads(const char* title, const std::string& path, bool withBestOnOne) {
#ifdef QUZ_CLI_PATH
  const long inputSize = FileSize(path);
  const size_t cores = std::max<size_t>(1, AllowedCores().size());
  printf("\n%s, wall time of one run each on %zu cores (load average %.2f before): %.1f MiB\n", title, cores,
         LoadAverage(), inputSize / 1048576.0);
  std::vector<WallRow> rows = {
      {"gzip -6", {"gzip", "-6", "-c", path}, path + ".gz", path + ".gz"},
      {"zstd -3 -T0", {"zstd", "-q", "-3", "-T0", "-c", path}, path + ".zst", path + ".zst"},
      {"xz -6 -T0", {"xz", "-6", "-T0", "-c", path}, path + ".xz", path + ".xz"},
      {"7zz a -mx7", {"7zz", "a", "-mx7", path + ".7z", path}, "", path + ".7z"},
  };
  for (const int level : {3, 5}) {
    const std::string m = "-m" + std::to_string(level);
    const std::string archive = path + m + ".quz";
    if (level == 3 || withBestOnOne) {
      rows.push_back({"quz a " + m + " -mt1", {QUZ_CLI_PATH, "a", "-y", m, "-mt1", archive, path}, "", archive});
    }
    rows.push_back({"quz a " + m, {QUZ_CLI_PATH, "a", "-y", m, archive, path}, "", archive});
  }
  for (WallRow& row : rows) RunWall(row);
  printf("%-15s %10s %7s %8s %7s\n", "program", "bytes", "ratio", "wall s", "CPU s");
  for (const WallRow& row : rows) {
    if (row.size < 0) {
      printf("%-15s failed or missing\n", row.name.c_str());
      continue;
    }
    printf("%-15s %10ld %6.2f%% %8.2f %7.2f\n", row.name.c_str(), row.size, 100.0 * row.size / inputSize,
           row.seconds, row.cpuSeconds);
  }
  const WallRow& gzip6 = rows[0];
  const WallRow& sevenZip = rows[3];
  const WallRow& m3one = rows[4];
  const WallRow& m3 = rows[5];
  const WallRow* m5one = withBestOnOne ? &rows[6] : nullptr;
  const WallRow& m5 = rows.back();
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  if (sevenZip.size > 0) {
    printf("-m5 against 7zz a -mx7: time %.2f (target at most 1", ratio(m5.seconds, sevenZip.seconds));
    if (m5one != nullptr) printf("; -mt1 %.2f", ratio(m5one->seconds, sevenZip.seconds));
    printf("), size %.3f (target at most 1.03)\n", ratio(double(m5.size), double(sevenZip.size)));
  }
  printf("-m3 on %zu cores against -mt1: %.2f times as fast (target at least 1.8 on 2 cores)\n", cores,
         ratio(m3one.seconds, m3.seconds));
  printf("-m3 against gzip -6: %.2f times as fast (target at least 2; -mt1 %.2f)\n", ratio(gzip6.seconds, m3.seconds),
         ratio(gzip6.seconds, m3one.seconds));
  if (m5one != nullptr) {
    printf("-m5 on %zu cores against -mt1: %.2f times as fast; ", cores, ratio(m5one->seconds, m5.seconds));
  }
  printf("archives %s\n", (m5one == nullptr || m5one->size == m5.size) && m3one.size == m3.size
                              ? "of the same size for any number of threads"
                              : "DIFFER in size");
#else
  (void)title;
  (void)path;
  (void)withBestOnOne;
#endif
}

// The threads' rows on every core this process may run on, then, where that is more than two, on two of them:
// the targets were set on a machine of two cores, and users' machines have two to many.
void RunThreadsOnCores(const char* title, const std::string& path) {
  RunThreads(title, path, true);
  const std::vector<int> every = AllowedCores();
  if (every.size() <= 2) return;
  if (!RunOnCores({every[0], every[1]})) {
    printf("(the rows on two cores are left out: this process cannot be held to two)\n");
    return;
  }
  RunThreads(title, path, false);
  RunOnCores(every);
}

struct Row {
  std::string name;
  size_t size = 0;
  double seconds = 0;
  bool ok = true;
};

Row RunPeer(const std::string& name, const std::string& command, const std::string& input) {
  Row row;
  row.name = name;
  const std::string output = input + ".peer";
  const std::string line = command + " < " + input + " > " + output;
  double best = 1e9;
  for (int round = 0; round < 2; round++) {
    const double start = ChildCpuSeconds();
    if (system(line.c_str()) != 0) {
      row.ok = false;
      return row;
    }
    best = std::min(best, ChildCpuSeconds() - start);
  }
  row.seconds = best;
  struct stat info {};
  stat(output.c_str(), &info);
  row.size = static_cast<size_t>(info.st_size);
  remove(output.c_str());
  return row;
}

// A line of /proc/self/status in KiB ("VmHWM", "VmRSS"); 0 when unknown.
double StatusMib(const char* field) {
  FILE* file = fopen("/proc/self/status", "r");
  if (file == nullptr) return 0;
  char line[256];
  double kib = 0;
  while (fgets(line, sizeof line, file) != nullptr) {
    if (strncmp(line, field, strlen(field)) == 0 && line[strlen(field)] == ':') kib = atof(line + strlen(field) + 1);
  }
  fclose(file);
  return kib / 1024;
}

// The peak resident memory that packing adds to this process, in MiB: the high-water mark is reset first.
double PeakPackingMib(int level, const PpmSettings& ppm, const std::vector<uint8_t>& data) {
  FILE* reset = fopen("/proc/self/clear_refs", "w");
  if (reset == nullptr) return 0;
  fputs("5", reset);
  fclose(reset);
  const double before = StatusMib("VmRSS");
  const std::vector<uint8_t> packed = PackLz(data.data(), data.size(), level, true, ppm);
  return StatusMib("VmHWM") - before;
}

PpmSettings Ppm(PpmSettings::Use use, int order = PpmSettings{}.order, int memoryMb = PpmSettings{}.memoryMb) {
  PpmSettings ppm;
  ppm.use = use;
  ppm.order = order;
  ppm.memoryMb = memoryMb;
  return ppm;
}

Row RunLevel(const std::string& name, int level, const std::vector<uint8_t>& data, const PpmSettings& ppm = {},
             bool filters = true) {
  Row row;
  row.name = name;
  std::vector<uint8_t> packed;
  row.seconds = BestSeconds(level >= 4 ? 1 : 2, 1,
                            [&] { packed = PackLz(data.data(), data.size(), level, filters, ppm); });
  row.size = packed.size();
  PackedDataPipe pipe;
  LzDecoder decoder(&pipe);
  decoder.AllocateWindow();
  row.ok = DecodeFromMemory(decoder, pipe, packed, static_cast<int64_t>(data.size()), false) == data;
  return row;
}

void RunSet(const char* title, const std::vector<uint8_t>& data, const std::string& path, bool text) {
  printf("\n%s: %.1f MiB\n", title, data.size() / 1048576.0);
  std::vector<Row> rows;
  const char* const peers[][2] = {{"gzip -6", "gzip -6 -c"}, {"gzip -9", "gzip -9 -c"},
                                  {"zstd -3", "zstd -q -3 -c"}, {"zstd -19", "zstd -q -19 -c"},
                                  {"xz -6", "xz -6 -c -T1"},     {"xz -9", "xz -9 -c -T1"}};
  for (const auto& peer : peers) rows.push_back(RunPeer(peer[0], peer[1], path));
  for (int level = 1; level <= 4; level++) rows.push_back(RunLevel("quz -m" + std::to_string(level), level, data));
  using Use = PpmSettings::Use;
  rows.push_back(RunLevel("quz -m5 -mc-", 5, data, Ppm(Use::Never)));
  const size_t best = rows.size();
  rows.push_back(RunLevel("quz -m5", 5, data));
  // What the filters give: the best level without them ("nf").
  const size_t unfiltered = rows.size();
  rows.push_back(RunLevel("quz -m5 nf", 5, data, PpmSettings{}, false));
  if (text) {
    // A smaller model, and the default model alone (every piece PPM, no LZ).
    rows.push_back(RunLevel("-m5 -mc6:64m", 5, data, Ppm(Use::Text, 6, 64)));
    rows.push_back(RunLevel("-mc+16:128m", 5, data, Ppm(Use::Always)));
  }
  const Row& gzip6 = rows[0];
  const Row& gzip9 = rows[1];
  const Row& zstd19 = rows[3];
  const Row& xz6 = rows[4];
  const Row& xz9 = rows[5];
  printf("%-13s %10s %7s %7s %6s %9s %9s %9s %9s %10s %9s %9s\n", "packer", "bytes", "ratio", "CPU s", "MiB/s",
         "size/gz-9", "size/xz-6", "size/xz-9", "size/zs19", "speed/gz-6", "time/xz-9", "time/zs19");
  for (const Row& row : rows) {
    if (!row.ok) {
      printf("%-13s failed or missing\n", row.name.c_str());
      continue;
    }
    printf("%-13s %10zu %6.2f%% %7.2f %6.1f %9.3f %9.3f %9.3f %9.3f %10.2f %9.2f %9.2f\n", row.name.c_str(), row.size,
           100.0 * row.size / data.size(), row.seconds, data.size() / 1048576.0 / row.seconds,
           double(row.size) / gzip9.size, double(row.size) / xz6.size, double(row.size) / xz9.size,
           double(row.size) / zstd19.size, gzip6.seconds / row.seconds, row.seconds / xz9.seconds,
           row.seconds / zstd19.seconds);
  }
  if (rows[best].ok && rows[unfiltered].ok) {
    printf("filters at -m5: size with / without %.4f\n", double(rows[best].size) / rows[unfiltered].size);
  }
  printf("peak memory of quz -m5 (PPM order %d, %d MiB, chosen per piece): %.0f MiB; with -mc-: %.0f MiB\n",
         PpmSettings{}.order, PpmSettings{}.memoryMb, PeakPackingMib(5, PpmSettings{}, data),
         PeakPackingMib(5, Ppm(Use::Never), data));
}

// QUZ_BENCH_BINARY_BEST=MiB: only the binary set (its first MiB when given), xz -6 against -m5, for tuning.
int RunBinaryBest(const char* limit) {
  const std::string path = "/tmp/quz-bench-binary-best." + std::to_string(getpid());
  const bool made =
      MakeSet(path, "cd /usr/lib && find . -maxdepth 2 -type f \\( -name '*.so*' -o -perm -u+x \\) -size -8M "
                    "-print0 | sort -z | tar --null -T - -cf - | head -c " +
                        std::to_string(atoi(limit) > 0 ? size_t(atoi(limit)) << 20 : kSetLimit));
  const std::vector<uint8_t> data = made ? ReadFile(path) : std::vector<uint8_t>();
  if (data.empty()) return 1;
  const Row xz = RunPeer("xz -6", "xz -6 -c -T1", path);
  const Row quz = RunLevel("quz -m5", 5, data);
  remove(path.c_str());
  printf("binary set %.1f MiB: xz -6 %zu bytes %.2f s, quz -m5 %zu bytes %.2f s%s; size/xz-6 %.4f time/xz-6 %.2f\n",
         data.size() / 1048576.0, xz.size, xz.seconds, quz.size, quz.seconds, quz.ok ? "" : " (round trip FAILED)",
         double(quz.size) / xz.size, quz.seconds / xz.seconds);
  return quz.ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* only = getenv("QUZ_BENCH_BINARY_BEST")) return RunBinaryBest(only);
  setvbuf(stdout, nullptr, _IOLBF, 0);
  const char* quickSetting = getenv("QUZ_BENCH_QUICK");
  const bool quick = (quickSetting != nullptr && strcmp(quickSetting, "0") != 0 && quickSetting[0] != 0) ||
                     (argc > 1 && strcmp(argv[1], "--quick") == 0);
  printf("Packing benchmark (CPU seconds, best of runs; ratios below 1 are smaller, speed above 1 is faster)\n");
  printf("Memory of the LZ packer: 8 MiB window buffer and 4 MiB buckets (levels 1 to 3), 32 MiB chain links\n"
         "(level 4) or 64 MiB tree links (level 5) with 2 MiB of heads, under 1 MiB for the parse; quz a also holds\n"
         "a 1 MiB piece of the file being read and the packed copy of one entry below 16 MiB (of any size in solid\n"
         "archives; at -m0, or for a file that does not shrink, the file itself).\n");
  printf("PPM at -m5: the model memory (%d MiB) and up to as much again for the state a trial of a piece returns\n"
         "to when LZ packs that piece smaller; each thread's table of long repeats in text, %zu MiB.\n",
         PpmSettings{}.memoryMb, LongRepeats::kTableBytes >> 20);
  const char* temp = getenv("TMPDIR");
  std::string folderTemplate = std::string(temp != nullptr && temp[0] != 0 ? temp : "/tmp") + "/quz-bench-pack.XXXXXX";
  const char* folder = mkdtemp(folderTemplate.data());
  if (folder == nullptr || chdir(folder) != 0) {
    printf("no temporary folder\n");
    return 1;
  }
  // Relative names: quz a stores the names it is given and refuses absolute ones.
  const std::string text = "text";
  const std::string binary = "binary";
  const bool made =
      MakeSet(text, "find /usr/share/doc -type f \\( -name '*.txt' -o -name 'copyright' -o -name 'README*' "
                    "-o -name '*.md' \\) -size -2M -print0 | sort -z | xargs -0 cat") &&
      MakeSet(binary, "cd /usr/lib && find . -maxdepth 2 -type f \\( -name '*.so*' -o -perm -u+x \\) -size -8M "
                      "-print0 | sort -z | tar --null -T - -cf -");
  int status = 0;
  if (!made) {
    printf("the input sets could not be built\n");
    status = 1;
  } else if (getenv("QUZ_BENCH_THREADS") != nullptr) {
    RunThreadsOnCores("Text set (documentation)", text);
    RunThreadsOnCores("Binary set (executables and libraries)", binary);
  } else {
    if (!quick) {
      RunThreadsOnCores("Text set (documentation)", text);
      RunThreadsOnCores("Binary set (executables and libraries)", binary);
    }
    RunProcesses("Text set (documentation)", text, quick);
    RunProcesses("Binary set (executables and libraries)", binary, quick);
    if (!quick) {
      RunSet("Text set (documentation)", ReadFile(text), text, true);
      RunSet("Binary set (executables and libraries)", ReadFile(binary), binary, false);
    }
  }
  RunChild({"rm", "-rf", folder});
  return status;
}
