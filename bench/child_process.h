// Runs a peer program (or one of ours) as a child process and reports what it cost: processor time (user and
// system, from the kernel's accounting of the child, so other processes on the machine do not count) and the
// page faults it took. The benchmarks use it to compare our programs with others in the same run.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

struct ChildCost {
  double cpuSeconds = 0;
  long minorFaults = 0;
  long majorFaults = 0;
  long maxRssKb = 0;  // the child's peak resident memory
  int exitCode = -1;
};

// Runs argv[0] (a path or a name looked up in PATH) with stdin from /dev/null, stdout into `stdoutPath`
// (/dev/null when empty) and stderr into /dev/null; the exit code tells whether the run worked.
inline ChildCost RunChild(const std::vector<std::string>& argv, const std::string& stdoutPath = "") {
  ChildCost cost;
  std::vector<char*> pointers;
  for (const std::string& a : argv) pointers.push_back(const_cast<char*>(a.c_str()));
  pointers.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return cost;
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(stdoutPath.empty() ? "/dev/null" : stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execvp(pointers[0], pointers.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return cost;
  cost.cpuSeconds = double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec) +
                    (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) * 1e-6;
  cost.minorFaults = usage.ru_minflt;
  cost.majorFaults = usage.ru_majflt;
  cost.maxRssKb = usage.ru_maxrss;
  cost.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return cost;
}

// True when a program of that name can be started: found in PATH and ran at all, whatever it answered.
inline bool HaveProgram(const std::string& name) {
  const int code = RunChild({name, "-h"}).exitCode;
  return code != 127 && code != 126;
}

// One command run again and again: the CPU time of all runs together, the median page faults and the largest
// peak memory of one run. `removeAfter`, when set, is removed after each run (the output of an extraction).
struct ChildTally {
  std::string name;
  std::vector<std::string> argv;
  std::string removeAfter;
  double cpu = 0;
  std::vector<long> faults = {};
  long maxRssKb = 0;
  bool failed = false;

  void RunOnce() {
    const ChildCost c = RunChild(argv);
    if (c.exitCode != 0) failed = true;
    cpu += c.cpuSeconds;
    faults.push_back(c.minorFaults + c.majorFaults);
    maxRssKb = std::max(maxRssKb, c.maxRssKb);
    if (!removeAfter.empty()) RunChild({"rm", "-rf", removeAfter});
  }
  long MedianFaults() {
    std::sort(faults.begin(), faults.end());
    return faults.empty() ? 0 : faults[faults.size() / 2];
  }
};
