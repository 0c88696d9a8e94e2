/*
 * Packs a folder tree into one archive through a single ArchiveWriter. The optional comment goes
 * in first, AddFolder then walks the tree depth first, and the archive is ended and saved. Files
 * are read whole into memory, and one that cannot be read stops the walk before Save is reached.
 */
#include "cli/store_folder.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "pack/archive_writer.h"
#include "platform/charset.h"
#include "platform/disk_file.h"
#include "platform/folder_scan.h"
#include "platform/paths.h"
#include "platform/times.h"

namespace {

// Reads the whole file; false when it cannot be read.
bool ReadFile(const char* name, std::vector<uint8_t>& data) {
  DiskFile file;
  if (!file.Open(name, nullptr)) return false;
  data.resize(static_cast<size_t>(file.LengthOf()));
  // An empty file skips the read and compares 0 with 0, so it succeeds; a short read fails.
  const int32_t read = data.empty() ? 0 : file.Read(data.data(), static_cast<int32_t>(data.size()));
  return read == static_cast<int32_t>(data.size());
}

// Adds the entries of folder (engine form, ending with a backslash) under the archive path prefix.
bool AddFolder(ArchiveWriter& writer, const std::string& folder, const std::string& prefix) {
  FolderScan scan;
  scan.SetPattern((folder + "*").c_str());
  ScanEntry found;
  while (scan.Next(found)) {
    const std::string name = prefix + NamePartOf(found.name);
    PackEntry entry;
    entry.name = name;
    entry.dosTime = found.dosTime;
    if (found.isDirectory) {
      entry.directory = true;
      entry.attributes = AttrFolder;
      // The folder's own entry precedes its contents, so an empty folder is kept too.
      writer.Add(entry);
      if (!AddFolder(writer, std::string(found.name) + "\\", name + "\\")) return false;
      continue;
    }
    if (!ReadFile(found.name, entry.data)) {
      fprintf(stderr, "quz: cannot read %s\n", found.name);
      return false;
    }
    writer.Add(entry);
  }
  return true;
}

}  // namespace

int StoreFolder(const char* archiveName, const char* folder, const char* commentFile) {
  char root[kPathSize];
  CopyBounded(root, folder, sizeof root - 1);
  ForwardToBackSlashes(root);
  // AddFolder puts "*" straight behind this path; without the end separator, docs would give the
  // pattern docs* and match its siblings.
  EnsureEndSeparator(root);
  ArchiveWriter writer;
  writer.Begin();
  if (commentFile != nullptr) {
    std::vector<uint8_t> comment;
    if (!ReadFile(commentFile, comment)) {
      fprintf(stderr, "quz: cannot read %s\n", commentFile);
      return 2;
    }
    writer.AddComment(std::string(comment.begin(), comment.end()));
  }
  // The empty prefix makes names relative to the root, whose own name is not stored.
  if (!AddFolder(writer, root, "")) return 2;
  writer.End();
  if (!writer.Save(archiveName)) {
    fprintf(stderr, "quz: cannot write %s\n", archiveName);
    return 9;
  }
  return 0;
}
