/*
 * Turns the arguments of a pack run into one flat list of entries, each with its path on disk and
 * the name to store. Each argument is looked up, then walked: AddTree adds the entry and
 * AddFolderContents calls it back for the names inside, so a folder comes before its contents.
 * Whatever cannot be stored becomes a problem in the same list, and the walk goes on.
 * LeaveOutFiles works on the finished list, once the files it is to drop can be identified.
 */
#include "pack/input_list.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "platform/charset.h"
#include "platform/folder_scan.h"
#include "platform/paths.h"
#include "platform/terminal.h"
#include "platform/unix_entries.h"

namespace {

// Names and paths longer than this cannot be stored, listed or read back: the engine's buffers hold
// kPathSize bytes with the terminator.
constexpr size_t kLongestName = kPathSize - 1;
constexpr uint32_t kUnixTypeMask = 0170000;

// Each mask is tried on the whole archive name and on its last part alone, so a plain name
// excludes entries at any depth.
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

// What a Unix mode's type is when it is none that can be packed: only the data of files, the names of links
// and folders are stored, and opening anything else for reading may wait forever (a FIFO) or never end.
const char* UnpackableKind(uint32_t mode) {
  switch (mode & kUnixTypeMask) {
    case 0010000: return "a FIFO (named pipe)";
    case 0020000: return "a character device";
    case 0060000: return "a block device";
    case 0140000: return "a socket";
    default: return nullptr;
  }
}

// Walks the named entries into a list.
class Gatherer {
 public:
  Gatherer(const std::vector<std::string>& exclusions, uint8_t hostSystem, InputList& list)
      : exclusions_(exclusions), hostSystem_(hostSystem), list_(list) {}

  void AddArgument(const InputArgument& argument);

 private:
  void AddTree(const ScanEntry& top, const std::string& archiveName);
  void AddFolderContents(const std::string& diskName, const std::string& archiveName);
  // Fills the entry from the scan; false (a problem noted) when it is nothing that can be packed.
  bool Describe(const ScanEntry& found, const std::string& archiveName, InputEntry& entry);
  void Problem(const std::string& engineName, const std::string& why) {
    list_.problems.push_back({ShownNameOf(engineName), why});
  }

  // Held by reference: the masks and the list must outlive the walk.
  const std::vector<std::string>& exclusions_;
  uint8_t hostSystem_;
  InputList& list_;
};

bool Gatherer::Describe(const ScanEntry& found, const std::string& archiveName, InputEntry& entry) {
  entry.diskName = found.name;
  entry.archiveName = archiveName;
  // A directory that is also a link gets neither flag here, so AddTree does not walk into it
  // unless the Unix mode below says it is a folder.
  entry.isFolder = found.isDirectory && (found.attributes & AttrLink) == 0;
  entry.isLink = (found.attributes & AttrLink) != 0 && !found.isDirectory;
  entry.attributes = found.attributes;
  entry.size = found.size;
  entry.modificationTime = found.modificationTime;
  entry.dosTime = found.dosTime;
  uint32_t mode = 0;
  // A mode that can be read replaces the scan's attributes and alone decides between link, folder
  // and file; otherwise the values set above stand.
  if (hostSystem_ == 3 && ReadUnixMode(found.name, &mode)) {
    if (const char* kind = UnpackableKind(mode)) {
      Problem(found.name, std::string("is ") + kind + ", not a file: skipped");
      return false;
    }
    entry.attributes = mode;
    // The whole type field is compared, not single bits, because types share bits: a socket
    // (0140000) contains the folder's 0040000.
    entry.isLink = (mode & kUnixTypeMask) == 0120000;
    entry.isFolder = (mode & kUnixTypeMask) == 0040000;
  }
  return true;
}

void Gatherer::AddTree(const ScanEntry& top, const std::string& archiveName) {
  // Tested before Describe, so an excluded FIFO is no problem to report, and before the descent,
  // so an excluded folder takes its contents with it. An empty name is not tested: the entries
  // inside are, under their own names.
  if (!archiveName.empty() && Excluded(archiveName, exclusions_)) return;
  if (archiveName.size() > kLongestName) {
    Problem(top.name, "name too long (" + std::to_string(archiveName.size()) + " bytes, at most " +
                          std::to_string(kLongestName) + " are stored): skipped");
    return;
  }
  InputEntry entry;
  if (!Describe(top, archiveName, entry)) return;
  // An argument whose name in the archive is empty ("." or "..") stands for its contents alone.
  if (!archiveName.empty()) list_.entries.push_back(entry);
  if (entry.isFolder) AddFolderContents(entry.diskName, archiveName);
}

void Gatherer::AddFolderContents(const std::string& diskName, const std::string& archiveName) {
  const std::string mask = diskName == "." ? std::string("*") : diskName + "\\*";
  if (mask.size() > kLongestName) {
    Problem(diskName, "name too long: its path leaves no room for the names inside, which are skipped");
    return;
  }
  FolderScan scan;
  scan.SetPattern(mask.c_str());
  // Each level of the recursion has its own scan and its own entry, so the caller's loop is
  // undisturbed; on the heap the entries do not fill the stack in deep trees.
  ScanEntry* found = new ScanEntry;
  while (scan.Next(*found)) {
    // A path that fills the scan's buffer may have been cut: it is never taken for the name of another entry.
    if (strlen(found->name) >= kLongestName) {
      Problem(std::string(found->name) + "...", "name too long: its path passes 1023 bytes: skipped");
      continue;
    }
    // A name may hold a backslash on POSIX, which the engine (and every archive) takes for a separator.
    const size_t prefix = mask.size() - 1;
    // The prefix is the mask without its star: for "src\*" it is 4 characters, so "src\a\b" leaves
    // "a\b", one name with a backslash in it. The comparison comes first because the offset is
    // only valid in a name that starts with the prefix.
    if (strncmp(found->name, mask.c_str(), prefix) == 0 && strchr(found->name + prefix, '\\') != nullptr) {
      // Does not go through Problem, which would turn the name's own backslash into a separator;
      // only the folder part is converted.
      list_.problems.push_back({ShownNameOf(mask.substr(0, prefix)) + (found->name + prefix),
                                "the name holds a backslash, which archives take for a folder separator: skipped"});
      continue;
    }
    const char* part = NamePartOf(found->name);
    AddTree(*found, archiveName.empty() ? std::string(part) : archiveName + "\\" + part);
  }
  // The loop ends the same way after the last name and on a failed scan; only this flag tells them
  // apart. Entries already added stay in the list.
  if (found->error) Problem(diskName, "the folder cannot be read: its contents are skipped");
  delete found;
}

bool IsAbsoluteEngineName(const std::string& name) {
  return (!name.empty() && name[0] == '\\') || (name.size() >= 2 && name[1] == ':');
}

// The path to look the argument up by: relative to its folder, without separators or "." parts at its end.
std::string DiskNameOf(const InputArgument& argument) {
  std::string name = EngineFormOf(argument.path);
  // Removing one ending can uncover the other, hence the loop: "src\.\" becomes "src\." and then
  // "src". The size checks keep a lone "\" from becoming empty.
  for (;;) {
    if (name.size() > 1 && name.back() == '\\') {
      name.pop_back();
    } else if (name.size() > 2 && name.compare(name.size() - 2, 2, "\\.") == 0) {
      name.resize(name.size() - 2);
    } else {
      break;
    }
  }
  if (argument.folder.empty() || IsAbsoluteEngineName(name)) return name;
  std::string folder = EngineFormOf(argument.folder);
  while (folder.size() > 1 && folder.back() == '\\') folder.pop_back();
  return name == "." ? folder : folder + "\\" + name;
}

void Gatherer::AddArgument(const InputArgument& argument) {
  bool leadRemoved = false;
  const std::string archiveName = ArchiveNameOf(argument.path, &leadRemoved);
  const std::string diskName = DiskNameOf(argument);
  ScanEntry* found = new ScanEntry;
  // The order matters: empty and overlong names are turned away before the lookup sees them.
  if (diskName.empty() || diskName.size() > kLongestName || !LookUpEntry(diskName.c_str(), nullptr, *found)) {
    Problem(diskName.empty() ? std::string("\"\"") : diskName, "not found: skipped");
  } else {
    // Noted only for arguments that were found, so a mistyped path does not bring up the message
    // about relative names.
    list_.leadRemoved = list_.leadRemoved || leadRemoved;
    AddTree(*found, archiveName);
  }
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

std::string ShownNameOf(const std::string& engineName) {
  std::string name = engineName;
  const char separator = UserPathSeparator();
  for (char& c : name) {
    if (c == '\\') c = separator;
  }
  return name;
}

// For example "/home/a/../b/./c" becomes "b\c". *leadRemoved is set but never cleared, so the
// caller must start it at false and may share it between calls.
std::string ArchiveNameOf(const std::string& argument, bool* leadRemoved) {
  std::string name = EngineFormOf(argument);
  size_t start = 0;
  if (name.size() >= 2 && name[1] == ':') start = 2;
  while (start < name.size() && name[start] == '\\') start++;
  if (start > 0) *leadRemoved = true;
  std::vector<std::string> parts;
  while (start < name.size()) {
    size_t end = name.find('\\', start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    if (part == "..") {
      // Drops all parts so far, not just the last one: "a/b/../c" is stored as "c", not as "a\c".
      parts.clear();
      *leadRemoved = true;
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string joined;
  for (const std::string& part : parts) joined += (joined.empty() ? "" : "\\") + part;
  return joined;
}

InputList GatherInputs(const std::vector<InputArgument>& arguments, const std::vector<std::string>& exclusions,
                       uint8_t hostSystem) {
  InputList list;
  Gatherer gatherer(exclusions, hostSystem, list);
  for (const InputArgument& argument : arguments) gatherer.AddArgument(argument);
  return list;
}

// Files are compared by identity, not by name, so a different spelling of the path still matches.
// A path whose identity cannot be read is passed over, so the files must exist by the time of the
// call.
void LeaveOutFiles(InputList& list, const std::vector<std::string>& paths) {
  std::vector<std::pair<uint64_t, uint64_t>> files;
  for (const std::string& path : paths) {
    uint64_t identity[2];
    if (ReadFileIdentity(EngineFormOf(path).c_str(), identity)) files.emplace_back(identity[0], identity[1]);
  }
  if (files.empty()) return;
  std::erase_if(list.entries, [&files](const InputEntry& entry) {
    uint64_t identity[2];
    // Links stay even when they lead to one of the files, since only their target's name is
    // stored; an entry whose identity cannot be read stays too.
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

void ReportInputProblems(const InputList& list) {
  if (list.leadRemoved) {
    fputs("quz: names are stored relative: leading \"/\" and parts up to \"..\" are left out of them\n", stderr);
  }
  for (const InputProblem& problem : list.problems) {
    fprintf(stderr, "quz: %s: %s\n", problem.shownName.c_str(), problem.why.c_str());
  }
}
