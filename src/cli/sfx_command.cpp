#include "cli/sfx_command.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include "archive/archive_format.h"
#include "archive/volumes.h"
#include "pack/input_list.h"
#include "platform/program_path.h"
#include "platform/times.h"
#include "platform/unix_entries.h"

namespace {

constexpr char kSfxUsage[] =
    "Usage: quz s [-y] [-w | -sfx=MODULE] OUTPUT ARCHIVE\n"
    "Writes OUTPUT as a self-extractor: the module followed by ARCHIVE. The POSIX module beside quz is used,\n"
    "with -w the Windows module, with -sfx=MODULE the module given. -y replaces an existing OUTPUT.\n"
    "For a volume set, give the first volume; the further volumes stay as they are, and are found by the\n"
    "self-extractor's name: name it after the first volume, with any extension or none, beside the others\n"
    "(set.part1.quz: set.part1.run, set.part1 or set.part1.exe; old names, set.quz: set.run or set.exe).\n"
    "Otherwise quz s warns and ends with 1.\n";

bool Exists(const std::string& path) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  fclose(file);
  return true;
}

bool ReadAll(const std::string& path, std::vector<char>& data) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char buffer[1 << 16];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) data.insert(data.end(), buffer, buffer + got);
  const bool ok = ferror(file) == 0;
  fclose(file);
  return ok;
}

// The name of the volume that follows the named one, with the system's separators.
std::string NextVolumeOf(const std::string& path, bool oldNumbering, bool selfExtractor) {
  char name[kVolumeNameCapacity];
  snprintf(name, sizeof name, "%s", EngineFormOf(path).c_str());
  (selfExtractor ? DeriveVolumeAfterModule : DeriveNextVolume)(name, oldNumbering);
  std::string next = name;
  for (char& c : next) {
    if (c == '\\') c = '/';
  }
  return next;
}

// A self-extractor made of a set's first volume looks for the next volume by its own name: false (reported)
// when that is not the set's second volume.
bool FindsItsNextVolume(const std::string& output, const std::string& archive) {
  constexpr size_t kFlagsAt = kMarkerSize + 3;  // after the marker: header CRC (2), type (1), flags (2)
  uint8_t bytes[kFlagsAt + 2] = {};
  FILE* file = fopen(archive.c_str(), "rb");
  if (file == nullptr) return true;
  const size_t got = fread(bytes, 1, sizeof bytes, file);
  fclose(file);
  if (got < sizeof bytes || !IsMarkerAt(bytes) || bytes[kMarkerSize + 2] != ArchiveHeadBlock) return true;
  const uint16_t flags = static_cast<uint16_t>(bytes[kFlagsAt] | bytes[kFlagsAt + 1] << 8);
  if ((flags & VolumeSet) == 0 || (flags & FirstVolume) == 0) return true;
  const bool oldNumbering = (flags & NewVolumeNames) == 0;
  const std::string wanted = NextVolumeOf(archive, oldNumbering, false);
  const std::string found = NextVolumeOf(output, oldNumbering, true);
  if (found == wanted) return true;
  fprintf(stderr,
          "quz: warning: %s will look for its next volume as %s, but the set goes on in %s: name it after the "
          "first volume (see quz s --help)\n",
          output.c_str(), found.c_str(), wanted.c_str());
  return false;
}

}  // namespace

std::string FindSfxModule(const std::string& given, bool windows) {
  if (!given.empty()) return Exists(given) ? given : std::string();
  char own[4096];
  if (!OwnProgramPath(own, sizeof own)) return std::string();
  std::string folder = own;
  const size_t slash = folder.find_last_of("/\\");
  folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
  const std::vector<std::string> candidates =
      windows ? std::vector<std::string>{folder + "quzsfx.exe", folder + "../win32/quzsfx.exe",
                                         folder + "../win64/quzsfx.exe"}
              : std::vector<std::string>{folder + "quzsfx"};
  for (const std::string& candidate : candidates) {
    if (Exists(candidate)) return candidate;
  }
  return std::string();
}

bool WriteSelfExtractor(const std::string& output, const std::string& module, const std::string& archive,
                        bool overwrite) {
  if (!overwrite && Exists(output)) {
    fprintf(stderr, "quz: %s exists; -y replaces it\n", output.c_str());
    return false;
  }
  std::vector<char> bytes;
  if (!ReadAll(module, bytes)) {
    fprintf(stderr, "quz: cannot read the module %s\n", module.c_str());
    return false;
  }
  if (!ReadAll(archive, bytes)) {
    fprintf(stderr, "quz: cannot read %s\n", archive.c_str());
    return false;
  }
  FILE* file = fopen(output.c_str(), "wb");
  if (file == nullptr) {
    fprintf(stderr, "quz: cannot create %s\n", output.c_str());
    return false;
  }
  const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (fclose(file) != 0 || !written) {
    fprintf(stderr, "quz: write error in %s\n", output.c_str());
    remove(output.c_str());
    return false;
  }
  // The self-extractor is a program: it gets the module's permission to run.
  uint32_t mode = 0;
  if (ReadUnixMode(EngineFormOf(module).c_str(), &mode)) {
    WriteUnixMode(EngineFormOf(output).c_str(), nullptr, mode & 0777);
  }
  return true;
}

int SfxCommand(int argc, char** argv) {
  bool overwrite = false, windows = false;
  std::string module;
  std::vector<std::string> names;
  for (int i = 2; i < argc; ++i) {
    const char* argument = argv[i];
    if (strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0) {
      fputs(kSfxUsage, stdout);
      return 0;
    }
    if (strcmp(argument, "-y") == 0) {
      overwrite = true;
    } else if (strcmp(argument, "-w") == 0) {
      windows = true;
    } else if (strncmp(argument, "-sfx=", 5) == 0) {
      module = argument + 5;
    } else if (argument[0] == '-' && argument[1] != 0) {
      fprintf(stderr, "quz: unknown switch %s\n%s", argument, kSfxUsage);
      return 2;
    } else {
      names.push_back(argument);
    }
  }
  if (names.size() != 2) {
    fputs(kSfxUsage, stderr);
    return 2;
  }
  const std::string found = FindSfxModule(module, windows);
  if (found.empty()) {
    fprintf(stderr, "quz: no self-extracting module found%s%s\n", module.empty() ? "" : ": ", module.c_str());
    return 2;
  }
  if (!WriteSelfExtractor(names[0], found, names[1], overwrite)) return 2;
  fprintf(stderr, "Self-extractor %s written (module %s)\n", names[0].c_str(), found.c_str());
  return FindsItsNextVolume(names[0], names[1]) ? 0 : 1;
}
