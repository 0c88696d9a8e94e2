#include "pack/input_list.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "platform/charset.h"
#include "platform/folder_scan.h"
#include "platform/paths.h"
#include "platform/unix_entries.h"

namespace {

bool Excluded(const std::string& archiveName, const std::vector<std::string>& exclusions) {
  const char* last = NamePartOf(archiveName.c_str());
  for (const std::string& mask : exclusions) {
    const std::string engineMask = EngineFormOf(mask);
    if (MatchWildcard(engineMask.c_str(), archiveName.c_str(), true) ||
        MatchWildcard(engineMask.c_str(), last, true)) {
      return true;
    }
  }
  return false;
}

InputEntry EntryOf(const ScanEntry& found, const std::string& archiveName, uint8_t hostSystem) {
  InputEntry entry;
  entry.diskName = found.name;
  entry.archiveName = archiveName;
  entry.isFolder = found.isDirectory && (found.attributes & AttrLink) == 0;
  entry.isLink = (found.attributes & AttrLink) != 0 && !found.isDirectory;
  entry.attributes = found.attributes;
  entry.size = found.size;
  entry.modificationTime = found.modificationTime;
  entry.dosTime = found.dosTime;
  uint32_t mode = 0;
  if (hostSystem == 3 && ReadUnixMode(found.name, &mode)) {
    entry.attributes = mode;
    entry.isLink = (mode & 0170000) == 0120000;
    entry.isFolder = (mode & 0170000) == 0040000;
  }
  return entry;
}

void AddTree(const ScanEntry& top, const std::string& archiveName, const std::vector<std::string>& exclusions,
             uint8_t hostSystem, InputList& list) {
  if (Excluded(archiveName, exclusions)) return;
  const InputEntry entry = EntryOf(top, archiveName, hostSystem);
  list.entries.push_back(entry);
  if (!entry.isFolder) return;
  FolderScan scan;
  scan.SetPattern((entry.diskName + "\\*").c_str());
  ScanEntry* found = new ScanEntry;
  while (scan.Next(*found)) AddTree(*found, archiveName + "\\" + NamePartOf(found->name), exclusions, hostSystem, list);
  delete found;
}

}  // namespace

std::string EngineFormOf(const std::string& path) {
  std::string name = path;
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  return name;
}

std::string ArchiveNameOf(const std::string& argument) {
  std::string name = EngineFormOf(argument);
  while (name.size() >= 2 && name[0] == '.' && name[1] == '\\') name.erase(0, 2);
  while (name.size() > 1 && name.back() == '\\') name.pop_back();
  if (name.empty() || name[0] == '\\' || (name.size() >= 2 && name[1] == ':')) return std::string();
  size_t start = 0;
  for (;;) {
    const size_t end = name.find('\\', start);
    const std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part == ".." || part == ".") return std::string();
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return name;
}

InputList GatherInputs(const std::vector<std::string>& arguments, const std::vector<std::string>& exclusions,
                       uint8_t hostSystem) {
  InputList list;
  for (const std::string& argument : arguments) {
    const std::string archiveName = ArchiveNameOf(argument);
    ScanEntry* found = new ScanEntry;
    char diskName[kPathSize];
    CopyBounded(diskName, argument.c_str(), sizeof diskName);
    ForwardToBackSlashes(diskName);
    const size_t length = strlen(diskName);
    if (length > 1 && diskName[length - 1] == '\\') diskName[length - 1] = 0;
    if (archiveName.empty() || !LookUpEntry(diskName, nullptr, *found)) {
      list.refused.push_back(argument);
    } else {
      AddTree(*found, archiveName, exclusions, hostSystem, list);
    }
    delete found;
  }
  return list;
}

void LeaveOutFiles(InputList& list, const std::vector<std::string>& paths) {
  std::vector<std::pair<uint64_t, uint64_t>> files;
  for (const std::string& path : paths) {
    uint64_t identity[2];
    if (ReadFileIdentity(EngineFormOf(path).c_str(), identity)) files.emplace_back(identity[0], identity[1]);
  }
  if (files.empty()) return;
  std::erase_if(list.entries, [&files](const InputEntry& entry) {
    uint64_t identity[2];
    return !entry.isFolder && !entry.isLink && ReadFileIdentity(entry.diskName.c_str(), identity) &&
           std::find(files.begin(), files.end(), std::make_pair(identity[0], identity[1])) != files.end();
  });
}

bool PathExists(const std::string& path) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  fclose(file);
  return true;
}

void ReportRefused(const InputList& list) {
  for (const std::string& refused : list.refused) {
    fprintf(stderr, "quz: %s: not found, or an absolute name or one with \"..\"; skipped\n", refused.c_str());
  }
}
