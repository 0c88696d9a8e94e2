// The entries a pack run stores: the named files and folders, folders with everything below them, each with
// the relative name it gets in the archive (backslash-separated) and what is recorded of it.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/times.h"

// A path given to `quz a`, and the folder it is taken relative to (-C; empty: the current folder).
struct InputArgument {
  InputArgument(const char* givenPath) : path(givenPath) {}
  InputArgument(std::string givenPath, std::string givenFolder = std::string())
      : path(std::move(givenPath)), folder(std::move(givenFolder)) {}
  std::string path;
  std::string folder;
};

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

// Something that is not stored, or not whole: the path as users of this system write it, and why.
struct InputProblem {
  std::string shownName;
  std::string why;
};

struct InputList {
  std::vector<InputEntry> entries;
  // Each is reported and makes the run end with 1: arguments not found, entries that are not files, folders
  // or links (a FIFO, a device, a socket), names too long to be stored, folders that could not be read.
  std::vector<InputProblem> problems;
  // A leading "/" (or drive), or a path up to a "..", was taken off an argument's name in the archive.
  bool leadRemoved = false;
};

// A path as given on the command line in the engine's form: slashes become backslashes.
std::string EngineFormOf(const std::string& path);
// A path in the engine's form as users of this system write it.
std::string ShownNameOf(const std::string& engineName);
// The name an argument gets in the archive, as archivers on Unix give it: slashes become backslashes, "." parts
// go, and so does whatever leads outside the current folder: leading separators (and a drive), and everything
// up to the last ".." part, which sets *leadRemoved. Empty when nothing is left ("." or ".."): the folder's
// contents are stored under their own names.
std::string ArchiveNameOf(const std::string& argument, bool* leadRemoved);
// Walks the arguments; entries whose name or last part matches an exclusion are left out (with their contents).
InputList GatherInputs(const std::vector<InputArgument>& arguments, const std::vector<std::string>& exclusions,
                       uint8_t hostSystem);
// Leaves out the files that are one of these paths' files (the archive being written, its volumes): an archive
// must not hold a copy of itself.
void LeaveOutFiles(InputList& list, const std::vector<std::string>& paths);
// Whether a file of this name (as given on the command line) can be opened for reading.
bool PathExists(const std::string& path);
// Tells about each problem (the run goes on without what it names) and, once, that names were made relative.
void ReportInputProblems(const InputList& list);
