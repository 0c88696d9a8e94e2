// The POSIX module runs on any Linux of its architecture: it links no shared library (so no C library of a
// given version), and an installer made of it extracts exactly in a root that holds nothing but the installer
// and an empty temporary folder: no loader, no /etc, no user database, no time-zone or locale files.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "process.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The segment kinds of an ELF program header that only a dynamically linked program has.
constexpr uint32_t kSegmentDynamic = 2;      // the dynamic section: shared libraries, relocations
constexpr uint32_t kSegmentInterpreter = 3;  // the loader the kernel starts first

uint64_t Little(const std::string& bytes, size_t at, size_t width) {
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i) value |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return value;
}

// The kinds of the program's segments; empty when the file is no 64-bit little-endian ELF program.
std::vector<uint32_t> SegmentKinds(const std::string& program) {
  if (program.size() < 64 || program.compare(0, 4, "\x7f" "ELF") != 0 || program[4] != 2 || program[5] != 1) {
    return {};
  }
  const uint64_t table = Little(program, 0x20, 8);
  const uint64_t entrySize = Little(program, 0x36, 2);
  const uint64_t count = Little(program, 0x38, 2);
  std::vector<uint32_t> kinds;
  for (uint64_t i = 0; i < count && table + (i + 1) * entrySize <= program.size(); ++i) {
    kinds.push_back(static_cast<uint32_t>(Little(program, table + i * entrySize, 4)));
  }
  return kinds;
}

TEST(PortableModule, LinksNoSharedLibrary) {
  const std::string module = ModulePath();
  const std::vector<uint32_t> kinds = SegmentKinds(ReadWholeFile(module));
  ASSERT_FALSE(kinds.empty()) << module << " is no 64-bit ELF program";
  for (uint32_t kind : kinds) {
    EXPECT_NE(kSegmentInterpreter, kind) << module << " needs a loader: it is linked dynamically";
    EXPECT_NE(kSegmentDynamic, kind) << module << " has a dynamic section: it may need shared libraries";
  }
}

// Every entry below the folder with what extraction must restore: for a file its permission bits, time and
// bytes, for a link its target.
std::string Fingerprint(const std::string& folder) {
  std::string text = ListTree(folder) + "\n";
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    struct stat info;
    if (lstat(entry.path().c_str(), &info) != 0) continue;
    const std::string name = entry.path().lexically_relative(folder).generic_string();
    text += name + " ";
    if (S_ISREG(info.st_mode)) {
      text += std::to_string(info.st_mode) + " " + std::to_string(info.st_mtime) + " " +
              std::to_string(std::hash<std::string>{}(ReadWholeFile(entry.path())));
    } else if (S_ISLNK(info.st_mode)) {
      text += fs::read_symlink(entry.path()).string();
    }
    text += "\n";
  }
  return text;
}

// The application to install: files of several sizes, a non-ASCII name, a nested folder, a program, a link.
void MakeApplication(const std::string& root) {
  for (const char* folder : {"", "/bin", "/share", "/share/Ünïcödé"}) mkdir((root + folder).c_str(), 0755);
  WriteWholeFile(root + "/bin/run", "#!/bin/sh\necho run\n");
  chmod((root + "/bin/run").c_str(), 0755);
  std::string data;
  for (int i = 0; i < 200000; ++i) data += static_cast<char>("installer"[i % 9] + i % 7);
  WriteWholeFile(root + "/share/data.bin", data);
  WriteWholeFile(root + "/share/Ünïcödé/名前.txt", "wide name\n");
  WriteWholeFile(root + "/empty", "");
  chmod((root + "/empty").c_str(), 0600);
  symlink("bin/run", (root + "/start").c_str());
}

// How this machine enters a root: chroot as root, else in a user namespace of its own; empty when neither works.
std::vector<std::string> RootEntry() {
  TempFolder probe;
  if (RunProgram({"chroot", "/", "true"}, probe.Path()).exitCode == 0) return {"chroot"};
  if (RunProgram({"unshare", "-r", "chroot", "/", "true"}, probe.Path()).exitCode == 0) return {"unshare", "-r", "chroot"};
  return {};
}

TEST(PortableModule, ExtractsInAnEmptyRoot) {
  if (getenv("QUZ_SFX_LAUNCHER") != nullptr) GTEST_SKIP() << "an emulated module cannot run inside an empty root";
  if (!ModuleIsSmallEnough()) GTEST_SKIP() << "the module is too large to find its archive (a debug build)";
  const std::vector<std::string> enter = RootEntry();
  if (enter.empty()) GTEST_SKIP() << "this machine lets the tests enter no root (neither chroot nor unshare -r works)";
  // The same time zone for the packer here and the module there, which has no zone files: UTC.
  setenv("TZ", "UTC0", 1);
  TempFolder work;
  MakeApplication(work / "app");
  const RunResult packed = RunProgram({QUZ_CLI_PATH, "a", work / "app.quz", "app"}, work.Path());
  ASSERT_EQ(0, packed.exitCode) << packed.err;
  const std::string root = work / "root";
  mkdir(root.c_str(), 0755);
  mkdir((root + "/tmp").c_str(), 01777);
  ASSERT_TRUE(MakeSelfExtractorFromFile(root + "/setup", work / "app.quz"));

  std::vector<std::string> argv = enter;
  argv.insert(argv.end(), {root, "/setup", "-s", "-d", "/out"});
  const RunResult result = RunProgram(argv, work.Path());
  unsetenv("TZ");
  EXPECT_EQ(0, result.exitCode) << result.out << result.err;
  EXPECT_EQ(Fingerprint(work / "app"), Fingerprint(root + "/out/app")) << result.err;
}

}  // namespace
