// Writes the archive's blocks to disk, in one file or in volumes of a given size: an entry whose packed data
// does not fit is split, its parts carrying the CRC of their own packed bytes, and each volume but the last ends
// with an end block that announces the next. Every file is written under a temporary name beside its own and
// stays open until Finish, so that a fatal end (a write failure, Ctrl-C) deletes all of them, and only Finish
// gives them their names.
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
  // The name a file is written under until it is whole: beside its own, so that it is put in place by a rename.
  static std::string TemporaryPath(const std::string& path);
  // Renames the temporary file over path; false when the system refuses (both are left as they are).
  static bool PutInPlace(const std::string& temporary, const std::string& path);

  // Creates the first file and writes the marker and archive header. False (reported) when it exists and may
  // not be replaced, or cannot be created.
  bool Begin(const std::string& path, const VolumeSettings& settings);
  // An entry whose packed bytes are in entry.packed (rawPacked), its CRC given. The entry is only lent: it is
  // as it was when the call returns.
  bool Add(PackEntry& entry);
  // An entry whose packed bytes are written as they come: BeginWritten writes its header with the packed size
  // left open, WritePacked the bytes (in volume sets a part ends where a volume is full: its header is written
  // again, continuing in the next volume with the CRC of its own bytes, and the next part begins there),
  // EndWritten the last part's header again with the size and whatever else was settled meanwhile (a header's
  // length must not change: sizes that may need 64 bits must have them from the start). DropWritten takes the
  // entry back: volumes it went on to are deleted and the output ends where it started. False where a volume
  // cannot be created; a failure to go back or to cut a file ends the run as a failed write does.
  bool BeginWritten(const PackEntry& head);
  bool WritePacked(const uint8_t* data, size_t size);
  void EndWritten(const PackEntry& head);
  void DropWritten();
  // A block copied from another archive: its header as read, then dataSize bytes of data read from source.
  // Single files only (a volume set would have to split it). False when the source cannot be read.
  bool AddCopied(const std::vector<uint8_t>& header, DiskFile& source, uint64_t dataSize);
  // The end block; closes every file and gives each the name it was asked for. False (reported) when a file
  // cannot be closed or renamed: every file written is deleted then.
  bool Finish();
  // Closes and deletes every file written.
  void Abandon();

  uint64_t BytesWritten() const { return totalWritten_; }
  std::vector<std::string> paths;

 private:
  bool StartVolume();
  // Writes the entry's packed bytes with its header (head's own packed bytes are not used), split over volumes.
  bool AddParts(const PackEntry& head, const std::vector<uint8_t>& packed);
  // A writer for the current volume's headers and end block.
  void ResetWriter();
  // The room the current volume has left for packed bytes after a header of this size (whole cipher blocks when
  // encrypted), its end block kept free.
  uint64_t RoomInVolume(size_t headerSize, bool encrypted) const;
  struct WrittenPart {
    size_t volume = 0;
    uint64_t start = 0;  // where its header starts in the volume
    size_t headerSize = 0;
    uint16_t flags = 0;
    uint64_t bytes = 0;
    uint32_t crc = 0xFFFFFFFFu;  // running CRC-32 of its packed bytes
  };
  void StartWrittenPart(uint16_t flags);
  // The part's header written over its first copy, with head's fields (the last part keeps head's CRC).
  void RewritePartHeader(const WrittenPart& part, const PackEntry& head, bool last);
  void WriteBytes(const uint8_t* data, size_t size);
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
  // The entry being written as it comes (its header fields as first known), where it started (volume, offset,
  // bytes written by then), and its parts so far.
  PackEntry written_;
  size_t firstVolume_ = 0;
  uint64_t entryStart_ = 0;
  uint64_t entryStartTotal_ = 0;
  std::vector<WrittenPart> parts_;
  uint64_t totalWritten_ = 0;
};
