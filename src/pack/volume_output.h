// Writes the archive's blocks to disk, in one file or in volumes of a given size: an entry whose packed data
// does not fit is split, its parts carrying the CRC of their own packed bytes, and each volume but the last ends
// with an end block that announces the next. Every file stays open until Finish, so that a fatal end (a write
// failure, Ctrl-C) deletes all of them.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "pack/archive_writer.h"
#include "platform/disk_file.h"

struct VolumeSettings {
  uint64_t volumeSize = 0;  // 0: a single file
  bool oldNames = false;
  bool overwrite = false;
  ArchiveOptions archive;   // flags and header password of every volume
};

class VolumeOutput {
 public:
  // The path of volume index (0 first) of an archive asked for as path.
  static std::string VolumePath(const std::string& path, int index, const VolumeSettings& settings);

  // Creates the first file and writes the marker and archive header. False (reported) when it exists and may
  // not be replaced, or cannot be created.
  bool Begin(const std::string& path, const VolumeSettings& settings);
  // An entry whose packed bytes are in entry.packed (rawPacked), its CRC given. The entry is only lent: it is
  // as it was when the call returns.
  bool Add(PackEntry& entry);
  // An entry whose packed bytes are written as they come, in a single file only: BeginWritten writes its header
  // with the packed size left open, WritePacked the bytes, EndWritten the header again over the first, with the
  // size and whatever else was settled meanwhile (the header's length must not change: sizes that may need 64
  // bits must have them from the start). DropWritten takes the entry back: the file ends where it started. A
  // failure to go back or to cut the file ends the run as a failed write does.
  bool BeginWritten(const PackEntry& head);
  void WritePacked(const uint8_t* data, size_t size);
  void EndWritten(const PackEntry& head, uint64_t packedSize);
  void DropWritten();
  // A block copied from another archive: its header as read, then dataSize bytes of data read from source.
  // Single files only (a volume set would have to split it). False when the source cannot be read.
  bool AddCopied(const std::vector<uint8_t>& header, DiskFile& source, uint64_t dataSize);
  // The end block; closes every file.
  bool Finish();
  // Closes and deletes every file written.
  void Abandon();

  uint64_t BytesWritten() const { return totalWritten_; }
  std::vector<std::string> paths;

 private:
  bool StartVolume();
  // Writes the entry's packed bytes with its header (head's own packed bytes are not used), split over volumes.
  bool AddParts(const PackEntry& head, const std::vector<uint8_t>& packed);
  // Head's header, giving packedSize packed bytes (its own packed bytes are not used), into writer_.
  void WriteHeader(const PackEntry& head, uint64_t packedSize);
  // One block: head's header giving size packed bytes, then those bytes.
  void WritePart(const PackEntry& head, const uint8_t* data, uint64_t size);
  void Flush();
  bool NextVolume();

  std::string path_;
  VolumeSettings settings_;
  ArchiveWriter writer_;
  std::vector<std::unique_ptr<DiskFile>> files_;
  uint64_t volumeWritten_ = 0;
  // Where the entry being written as it comes starts, and its header's length.
  uint64_t writtenStart_ = 0;
  size_t writtenHeader_ = 0;
  uint64_t totalWritten_ = 0;
};
