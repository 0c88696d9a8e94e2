/*
 * Builds a self-extracting program by writing a module's bytes and then an archive's bytes into
 * one file. SfxCommand reads the words and loads the branding, then runs a fixed chain:
 * ChooseSfxModule yields a path, MakeModuleCopy loads and if asked brands the module in memory,
 * and WriteSelfExtractor appends the archive and writes the output. A step that fails ends the
 * command with 2, so the output is not opened until the module has passed its checks. The volume
 * name check comes last and can only change the exit code to 1, because the file is already
 * written by then.
 */
#include "cli/sfx_command.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_reader.h"
#include "archive/volumes.h"
#include "cli/module_location.h"
#include "pack/input_list.h"
#include "pack/pe_image.h"
#include "platform/times.h"
#include "platform/unix_entries.h"

namespace {

constexpr char kSfxUsage[] =
    "Usage: quz s [-y] [--target TARGET | -w | -sfx=MODULE] [--icon FILE.ico] [--version-info KEY=VALUE]...\n"
    "             OUTPUT ARCHIVE\n"
    "Writes OUTPUT as a self-extractor: the module followed by ARCHIVE. -y replaces an existing OUTPUT.\n"
    "  --target TARGET  the system the installer runs on: linux-x86_64, linux-aarch64 (any Linux 3.2 or later\n"
    "                   of that processor), windows-x86 (32-bit, runs on every Windows), windows-x86_64;\n"
    "                   default: the system quz runs on\n"
    "  -w               as --target windows-x86\n"
    "  -sfx=MODULE      the module file given\n"
    "Windows installers only (the module copy in OUTPUT is changed, the module file is not):\n"
    "  --icon FILE.ico  the installer's icon: every image of the file replaces the module's icon\n"
    "  --version-info KEY=VALUE\n"
    "                   a text of the installer's version information, shown in its properties; one pair per\n"
    "                   switch, repeated for more. Keys: ProductName, ProductVersion, FileVersion, CompanyName,\n"
    "                   FileDescription, LegalCopyright. The numeric file and product versions are the first\n"
    "                   four dot-separated numbers of FileVersion and ProductVersion (2.3.1-beta: 2.3.1.0), each\n"
    "                   taken from the other when only one is given\n"
    "  Sign the installer after quz s (a signature made before does not survive).\n"
    "The module for a target is quzsfx-TARGET (.exe for Windows) beside quz or in ../lib/quz from quz's folder.\n"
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

// Appends to data instead of replacing it, which lets WriteSelfExtractor load the archive right
// behind the module's bytes. After a read error data keeps what was read so far, and only the
// return value tells.
bool ReadAll(const std::string& path, std::vector<uint8_t>& data) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  uint8_t buffer[1 << 16];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) data.insert(data.end(), buffer, buffer + got);
  // fread returns 0 both at the end of the file and on an error, so the stream's error flag has to
  // tell them apart before it is closed.
  const bool ok = ferror(file) == 0;
  fclose(file);
  return ok;
}

// The name of the volume that follows the named one, with the system's separators.
std::string NextVolumeOf(const std::string& path, bool oldNumbering, bool selfExtractor) {
  char name[kVolumeNameCapacity];
  // The derive functions change the name in place, so they get a copy in a buffer of fixed size;
  // snprintf cuts a longer name and still terminates it.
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
  // A file that is too short, lacks the marker at its very start or has another block type first
  // gives true: there is nothing to compare, so no warning is printed.
  if (got < sizeof bytes || !IsMarkerAt(bytes) || bytes[kMarkerSize + 2] != ArchiveHeadBlock) return true;
  // The flags are stored low byte first: the bytes 0x10 0x01 give 0x0110.
  const uint16_t flags = static_cast<uint16_t>(bytes[kFlagsAt] | bytes[kFlagsAt + 1] << 8);
  // A single archive and a later volume of a set pass without a warning.
  if ((flags & VolumeSet) == 0 || (flags & FirstVolume) == 0) return true;
  const bool oldNumbering = (flags & NewVolumeNames) == 0;
  const std::string wanted = NextVolumeOf(archive, oldNumbering, false);
  // The two names come from different rules, the archive's own successor and the one derived from
  // the self-extractor's name. Whole paths are compared, so an output in another folder than the
  // set counts as a mismatch even when its file name fits.
  const std::string found = NextVolumeOf(output, oldNumbering, true);
  if (found == wanted) return true;
  fprintf(stderr,
          "quz: warning: %s will look for its next volume as %s, but the set goes on in %s: name it after the "
          "first volume (see quz s --help)\n",
          output.c_str(), found.c_str(), wanted.c_str());
  return false;
}

}  // namespace

std::string ChooseSfxModule(const std::string& given, const std::string& targetName) {
  // A given file settles the matter: the target name is then not even checked, and a missing file
  // is an error instead of a reason to search elsewhere.
  if (!given.empty()) {
    if (Exists(given)) return given;
    fprintf(stderr, "quz: the module %s is not found\n", given.c_str());
    return std::string();
  }
  ModuleTarget target;
  // An empty name stands for the host. Both lookups set target only when they succeed, so it must
  // not be read on the failing path.
  if (targetName.empty() ? !HostModuleTarget(target) : !ModuleTargetNamed(targetName, target)) {
    fprintf(stderr, "quz: %s%s: the targets are linux-x86_64, linux-aarch64, windows-x86 and windows-x86_64\n",
            targetName.empty() ? "no module runs on this system" : "unknown target ", targetName.c_str());
    return std::string();
  }
  const ModuleSearch search = FindModule(target);
  if (search.found.empty()) {
    fprintf(stderr, "quz: no %s module found; looked for:\n", ModuleTargetName(target));
    for (const std::string& place : search.places) fprintf(stderr, "  %s\n", place.c_str());
  }
  return search.found;
}

int TakeTargetSwitch(int& i, int argc, char** argv, std::string& targetName) {
  const char* argument = argv[i];
  // The character after the eight compared ones must end the word or be '=', which keeps a longer
  // word such as --targets from matching. "--target=" and a final "--target" both leave the name
  // empty and share the error below.
  if (strncmp(argument, "--target", 8) != 0 || (argument[8] != 0 && argument[8] != '=')) return 0;
  if (argument[8] == '=') {
    targetName = argument + 9;
  } else if (i + 1 < argc) {
    targetName = argv[++i];
  } else {
    targetName.clear();
  }
  if (!targetName.empty()) return 1;
  fputs("quz: --target needs linux-x86_64, linux-aarch64, windows-x86 or windows-x86_64\n", stderr);
  return -1;
}

bool MakeModuleCopy(const std::string& module, const ModuleBranding& branding, ModuleCopy& copy) {
  // Clears whatever the caller's object held, since ReadAll would otherwise append the module to
  // the old bytes.
  copy = ModuleCopy();
  copy.path = module;
  if (!ReadAll(module, copy.bytes)) {
    fprintf(stderr, "quz: cannot read the module %s\n", module.c_str());
    return false;
  }
  // Without branding the bytes stay exactly as read and rewritten stays false, so no checksum is
  // set later. The checks below concern changed copies only.
  if (!branding.Any()) return true;
  if (!LooksLikePe(copy.bytes)) {
    fprintf(stderr,
            "quz: --icon and --version-info do not apply here: they are for Windows installers, and %s is not a "
            "Windows module\n",
            module.c_str());
    return false;
  }
  std::string error;
  if (!BrandModule(copy.bytes, branding, error)) {
    fprintf(stderr, "quz: the module %s cannot take the icon and version information: %s\n", module.c_str(),
            error.c_str());
    return false;
  }
  // An installer looks for its archive in its first kMarkerSearchWindow bytes.
  if (copy.bytes.size() > static_cast<size_t>(kMarkerSearchWindow)) {
    fprintf(stderr,
            "quz: with this icon the module copy is %zu bytes, and an installer finds its archive only within its "
            "first %d bytes: give an icon with fewer or smaller images (PNG images are small)\n",
            copy.bytes.size(), kMarkerSearchWindow);
    return false;
  }
  // Tries each offset where a whole marker fits. The bound is a sum because subtracting from the
  // unsigned size would wrap for a copy shorter than the marker.
  for (size_t at = 0; at + kMarkerSize <= copy.bytes.size(); ++at) {
    if (IsMarkerAt(copy.bytes.data() + at)) {
      fputs("quz: the icon holds the bytes that start an archive, which the installer would take for its archive; "
            "give another icon\n",
            stderr);
      return false;
    }
  }
  // Set after the last check, so a copy that was refused never carries the flag.
  copy.rewritten = true;
  return true;
}

bool WriteSelfExtractor(const std::string& output, const ModuleCopy& module, const std::string& archive,
                        bool overwrite) {
  if (!overwrite && Exists(output)) {
    fprintf(stderr, "quz: %s exists; -y replaces it\n", output.c_str());
    return false;
  }
  // Works on a copy, so the caller's module stays as it was. Both inputs are in memory before
  // output is opened, so an unreadable archive leaves an existing output untouched.
  std::vector<uint8_t> bytes = module.bytes;
  if (!ReadAll(archive, bytes)) {
    fprintf(stderr, "quz: cannot read %s\n", archive.c_str());
    return false;
  }
  // A rewritten module copy gets the checksum of the whole installer, the archive included.
  PeImage image;
  std::string error;
  // The image is read again from the joined bytes, and nothing may change them after this call or
  // the checksum would no longer match. When they cannot be read as an image, they are written as
  // they are.
  if (module.rewritten && ReadPeImage(bytes, image, error)) SetPeChecksum(bytes, image);
  FILE* file = fopen(output.c_str(), "wb");
  if (file == nullptr) {
    fprintf(stderr, "quz: cannot create %s\n", output.c_str());
    return false;
  }
  const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose stands first so that the file is closed even after a short write. It also flushes the
  // buffer, so a full disk may show up only here.
  if (fclose(file) != 0 || !written) {
    fprintf(stderr, "quz: write error in %s\n", output.c_str());
    remove(output.c_str());
    return false;
  }
  // The self-extractor is a program: it gets the module's permission to run.
  uint32_t mode = 0;
  if (ReadUnixMode(EngineFormOf(module.path).c_str(), &mode)) {
    // The mask keeps the nine read, write and run bits and drops set-user-ID and the like: 04755
    // becomes 0755. When the module's mode cannot be read, the output keeps the permissions it was
    // created with and the result is still true.
    WriteUnixMode(EngineFormOf(output).c_str(), nullptr, mode & 0777);
  }
  return true;
}

int SfxCommand(int argc, char** argv) {
  bool overwrite = false;
  std::string module, targetName;
  BrandingRequest brandingRequest;
  std::vector<std::string> names;
  for (int i = 2; i < argc; ++i) {
    const char* argument = argv[i];
    // This call may move i past a value, but argument still points to the original word, and a
    // word not taken here is offered to the branding switches next.
    const int target = TakeTargetSwitch(i, argc, argv, targetName);
    if (target < 0) return 2;
    if (target > 0) continue;
    const int branding = TakeBrandingSwitch(i, argc, argv, brandingRequest);
    if (branding < 0) return 2;
    if (branding > 0) continue;
    if (strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0) {
      fputs(kSfxUsage, stdout);
      return 0;
    }
    if (strcmp(argument, "-y") == 0) {
      overwrite = true;
    } else if (strcmp(argument, "-w") == 0) {
      // Shares its variable with --target, so the later of the two on the command line wins. A
      // module given with -sfx= beats both, wherever it stands.
      targetName = "windows-x86";
    } else if (strncmp(argument, "-sfx=", 5) == 0) {
      module = argument + 5;
    } else if (argument[0] == '-' && argument[1] != 0) {
      fprintf(stderr, "quz: unknown switch %s\n%s", argument, kSfxUsage);
      return 2;
    } else {
      // A lone "-" also lands here and counts as a file name, because the switch test above asks
      // for a second character.
      names.push_back(argument);
    }
  }
  if (names.size() != 2) {
    fputs(kSfxUsage, stderr);
    return 2;
  }
  ModuleBranding branding;
  if (!LoadBranding(brandingRequest, branding)) return 2;
  const std::string found = ChooseSfxModule(module, targetName);
  ModuleCopy copy;
  if (found.empty() || !MakeModuleCopy(found, branding, copy)) return 2;
  if (!WriteSelfExtractor(names[0], copy, names[1], overwrite)) return 2;
  fprintf(stderr, "Self-extractor %s written (module %s)\n", names[0].c_str(), found.c_str());
  return FindsItsNextVolume(names[0], names[1]) ? 0 : 1;
}
