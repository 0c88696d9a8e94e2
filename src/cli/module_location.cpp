/*
 * Maps a target system to candidate file paths and reports the first one that opens. One table
 * ties each target to its public name and its build tree location, and both the name lookups and
 * the path building read it. FindModule derives the folder of the running program, PlacesOf turns
 * it into an ordered list without repeats, and the list is probed until a file opens. The full
 * list goes back with the result, so a caller can print what was looked for.
 */
#include "cli/module_location.h"

#include <stdio.h>

#include "platform/program_path.h"

namespace {

struct TargetFiles {
  ModuleTarget target;
  const char* name;
  const char* buildFolder;  // the build tree's folder that makes this module (see the Makefile)
  const char* buildName;
};

constexpr TargetFiles kTargets[] = {
    {ModuleTarget::LinuxX86_64, "linux-x86_64", "posix", "quzsfx"},
    {ModuleTarget::LinuxAarch64, "linux-aarch64", "linux-aarch64", "quzsfx"},
    {ModuleTarget::WindowsX86, "windows-x86", "win32", "quzsfx.exe"},
    {ModuleTarget::WindowsX86_64, "windows-x86_64", "win64", "quzsfx.exe"},
};

const TargetFiles& FilesOf(ModuleTarget target) {
  for (const TargetFiles& files : kTargets) {
    if (files.target == target) return files;
  }
  // Reached only for a value that has no row in the table, so a target added to the enum needs a
  // row as well; without one it would pass for linux-x86_64.
  return kTargets[0];
}

bool Exists(const std::string& path) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  fclose(file);
  return true;
}

// The folder part of a path, with its last separator ("" when there is none).
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Keeps the first occurrence. For linux-x86_64 with quz in /src/posix/, both build tree rules give
// /src/posix/quzsfx, which is then tried and printed once.
void AddPlace(std::vector<std::string>& places, const std::string& path) {
  for (const std::string& place : places) {
    if (place == path) return;
  }
  places.push_back(path);
}

// The places in the order they are tried: beside quz, the prefix's lib/quz, and when quz runs from a build tree
// (its folder holds CMakeCache.txt) the module built beside it and the sibling build folder of the target.
std::vector<std::string> PlacesOf(ModuleTarget target, const std::string& quzFolder) {
  const TargetFiles& files = FilesOf(target);
  // Dropping the end separator first makes FolderOf step up one level: /opt/quz/bin/ gives
  // /opt/quz/. An empty folder gives an empty parent, which leaves the candidates relative to the
  // current directory.
  const std::string parent = FolderOf(quzFolder.substr(0, quzFolder.empty() ? 0 : quzFolder.size() - 1));
  std::vector<std::string> places;
  AddPlace(places, quzFolder + InstalledModuleName(target));
  AddPlace(places, parent + "lib/quz/" + InstalledModuleName(target));
  if (Exists(quzFolder + "CMakeCache.txt")) {
    ModuleTarget host;
    // Both Linux targets share the build name quzsfx, so the file beside quz counts only for the
    // host's own target; otherwise a module for the wrong processor could be picked.
    if (HostModuleTarget(host) && host == target) AddPlace(places, quzFolder + files.buildName);
    AddPlace(places, parent + files.buildFolder + "/" + files.buildName);
  }
  return places;
}

}  // namespace

const char* ModuleTargetName(ModuleTarget target) { return FilesOf(target).name; }

bool ModuleTargetNamed(const std::string& name, ModuleTarget& target) {
  for (const TargetFiles& files : kTargets) {
    if (name == files.name) {
      target = files.target;
      return true;
    }
  }
  return false;
}

bool HostModuleTarget(ModuleTarget& target) {
#if defined(_WIN64)
  target = ModuleTarget::WindowsX86_64;
#elif defined(_WIN32)
  target = ModuleTarget::WindowsX86;
#elif defined(__linux__) && defined(__x86_64__)
  target = ModuleTarget::LinuxX86_64;
#elif defined(__linux__) && defined(__aarch64__)
  target = ModuleTarget::LinuxAarch64;
#else
  return false;
#endif
  return true;
}

std::string InstalledModuleName(ModuleTarget target) {
  const TargetFiles& files = FilesOf(target);
  const bool windows = target == ModuleTarget::WindowsX86 || target == ModuleTarget::WindowsX86_64;
  return std::string("quzsfx-") + files.name + (windows ? ".exe" : "");
}

ModuleSearch FindModule(ModuleTarget target) {
  ModuleSearch search;
  char own[4096];
  const std::string quzFolder = OwnProgramPath(own, sizeof own) ? FolderOf(own) : std::string();
  search.places = PlacesOf(target, quzFolder);
  for (const std::string& place : search.places) {
    if (Exists(place)) {
      search.found = place;
      break;
    }
  }
  return search;
}
