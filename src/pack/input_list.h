// The entries a pack run stores: the named files and folders, folders with everything below them, each with
// the relative name it gets in the archive (backslash-separated) and what is recorded of it.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/times.h"

struct InputEntry {
  std::string diskName;     // engine form, for the platform calls
  std::string archiveName;  // relative, backslashes
  bool isFolder = false;
  bool isLink = false;
  uint32_t attributes = 0;  // Windows attributes, or the Unix mode on a Unix host
  uint64_t size = 0;
  TimeStamp modificationTime;
  uint32_t dosTime = 0;
};

struct InputList {
  std::vector<InputEntry> entries;
  // Arguments that could not be stored: not found, or a name that would leave the destination.
  std::vector<std::string> refused;
};

// A path as given on the command line in the engine's form: slashes become backslashes.
std::string EngineFormOf(const std::string& path);
// The name an argument gets in the archive: slashes become backslashes, leading "./" go. Empty when the name
// is absolute or holds a ".." component, which the packer refuses.
std::string ArchiveNameOf(const std::string& argument);
// Walks the arguments; entries whose name or last part matches an exclusion are left out (with their contents).
InputList GatherInputs(const std::vector<std::string>& arguments, const std::vector<std::string>& exclusions,
                       uint8_t hostSystem);
// Leaves out the files that are one of these paths' files (the archive being written, its volumes): an archive
// must not hold a copy of itself.
void LeaveOutFiles(InputList& list, const std::vector<std::string>& paths);
// Whether a file of this name (as given on the command line) can be opened for reading.
bool PathExists(const std::string& path);
// Tells about each argument that could not be stored (it is skipped).
void ReportRefused(const InputList& list);
