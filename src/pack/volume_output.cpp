#include "pack/volume_output.h"

#include <stdio.h>

#include <algorithm>

#include "archive/archive_format.h"
#include "crypt/crc32.h"
#include "pack/input_list.h"
#include "platform/error_reporter.h"
#include "platform/folder_tree.h"
#include "platform/times.h"

namespace {

// Room kept at the end of every volume for its end block (salt and padding included when encrypted).
constexpr uint64_t kEndBlockRoom = 32;
// Encrypted data is split on cipher-block boundaries, so that each part holds whole blocks.
constexpr uint64_t kCipherBlock = 16;

std::string WithoutArchiveExtension(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return extension == "quz" ? path.substr(0, dot) : path;
}

}  // namespace

std::string VolumeOutput::VolumePath(const std::string& path, int index, const VolumeSettings& settings) {
  if (settings.volumeSize == 0) return path;
  return VolumeName(WithoutArchiveExtension(path), index, !settings.oldNames);
}

bool VolumeOutput::Begin(const std::string& path, const VolumeSettings& settings) {
  path_ = path;
  settings_ = settings;
  if (settings_.volumeSize != 0) {
    settings_.archive.flags |= VolumeSet | FirstVolume | (settings.oldNames ? 0 : NewVolumeNames);
  }
  return StartVolume();
}

bool VolumeOutput::StartVolume() {
  const std::string name = VolumePath(path_, static_cast<int>(files_.size()), settings_);
  char engineName[1024];
  snprintf(engineName, sizeof engineName, "%s", name.c_str());
  for (char* p = engineName; *p != 0; ++p) {
    if (*p == '/') *p = '\\';
  }
  if (!settings_.overwrite && ReadAttributes(engineName, nullptr) != kNoAttributes) {
    fprintf(stderr, "quz: %s exists; -y replaces it\n", name.c_str());
    return false;
  }
  // Written beside under another name until the whole archive is: a volume cut short by a failure, Ctrl-C or
  // a killed run never stands under the name of a finished one.
  const std::string temporary = TemporaryPath(engineName);
  auto file = std::make_unique<DiskFile>();
  if (!file->Create(temporary.c_str(), nullptr)) {
    fprintf(stderr, "quz: cannot create %s (written as %s until whole)\n", name.c_str(),
            ShownNameOf(temporary).c_str());
    return false;
  }
  files_.push_back(std::move(file));
  paths.push_back(name);
  ResetWriter();
  volumeWritten_ = 0;
  Flush();
  return true;
}

void VolumeOutput::ResetWriter() {
  ArchiveOptions options = settings_.archive;
  if (files_.size() > 1) options.flags &= static_cast<uint16_t>(~FirstVolume);
  writer_ = ArchiveWriter();
  writer_.Begin(options);
}

void VolumeOutput::Flush() {
  if (writer_.bytes.empty()) return;
  files_.back()->Write(writer_.bytes.data(), static_cast<int32_t>(writer_.bytes.size()));
  volumeWritten_ += writer_.bytes.size();
  totalWritten_ += writer_.bytes.size();
  writer_.bytes.clear();
}

bool VolumeOutput::NextVolume() {
  writer_.End(MoreVolumes);
  Flush();
  return StartVolume();
}

bool VolumeOutput::Add(PackEntry& entry) {
  // The entry's packed bytes are set aside while its header is written and go out in pieces from where they
  // are: a large entry is never copied, neither whole nor by the part of it a volume takes.
  std::vector<uint8_t> packed = std::move(entry.packed);
  const bool written = AddParts(entry, packed);
  entry.packed = std::move(packed);
  return written;
}

void VolumeOutput::WriteHeader(const PackEntry& head, uint64_t packedSize) {
  PackEntry header = head;
  header.packedSizeGiven = true;
  header.packedSizeField = packedSize;
  writer_.Add(header);
}

void VolumeOutput::WritePart(const PackEntry& head, const uint8_t* data, uint64_t size) {
  WriteHeader(head, size);
  Flush();
  WriteBytes(data, static_cast<size_t>(size));
}

bool VolumeOutput::AddParts(const PackEntry& head, const std::vector<uint8_t>& packed) {
  const uint64_t total = packed.size();
  if (settings_.volumeSize == 0) {
    WritePart(head, packed.data(), total);
    return true;
  }
  const size_t headerSize = writer_.StoredHeaderSize(writer_.EntryHeader(head, total).size());
  const bool encrypted = (head.flags & Encrypted) != 0;
  uint64_t offset = 0;
  for (;;) {
    uint64_t room = RoomInVolume(headerSize, encrypted);
    const uint64_t left = total - offset;
    if (left <= room) {
      PackEntry part = head;
      if (offset > 0) part.flags |= ContinuedFromPrevious;
      WritePart(part, packed.data() + offset, left);
      return true;
    }
    // A volume that cannot take a useful part of the entry is closed first, unless it holds nothing yet.
    const bool freshVolume = volumeWritten_ <= 64;
    if (room < 64 && !freshVolume) {
      if (!NextVolume()) return false;
      continue;
    }
    if (room == 0) room = encrypted ? kCipherBlock : 1;
    PackEntry part = head;
    part.flags |= ContinuesInNext;
    if (offset > 0) part.flags |= ContinuedFromPrevious;
    part.dataCrc = Crc32Of(packed.data() + offset, static_cast<size_t>(room));
    WritePart(part, packed.data() + offset, room);
    offset += room;
    if (!NextVolume()) return false;
  }
}

uint64_t VolumeOutput::RoomInVolume(size_t headerSize, bool encrypted) const {
  const uint64_t used = volumeWritten_ + headerSize + kEndBlockRoom;
  uint64_t room = settings_.volumeSize > used ? settings_.volumeSize - used : 0;
  if (encrypted) room -= room % kCipherBlock;
  return room;
}

bool VolumeOutput::BeginWritten(const PackEntry& head) {
  written_ = head;
  written_.packed.clear();
  const bool encrypted = (head.flags & Encrypted) != 0;
  // As for an entry added whole: a volume that cannot take a useful part of it is closed first.
  const size_t headerSize = writer_.StoredHeaderSize(writer_.EntryHeader(head, 0).size());
  if (settings_.volumeSize != 0 && RoomInVolume(headerSize, encrypted) < 64 && volumeWritten_ > 64 &&
      !NextVolume()) {
    return false;
  }
  firstVolume_ = files_.size() - 1;
  entryStart_ = volumeWritten_;
  entryStartTotal_ = totalWritten_;
  parts_.clear();
  StartWrittenPart(0);
  return true;
}

void VolumeOutput::StartWrittenPart(uint16_t flags) {
  WrittenPart part;
  part.volume = files_.size() - 1;
  part.start = volumeWritten_;
  part.flags = flags;
  PackEntry header = written_;
  header.flags |= flags;
  WriteHeader(header, 0);
  part.headerSize = writer_.bytes.size();
  Flush();
  parts_.push_back(part);
}

void VolumeOutput::RewritePartHeader(const WrittenPart& part, const PackEntry& head, bool last) {
  PackEntry header = head;
  header.flags |= part.flags;
  if (!last) {
    // Every part but the last carries the CRC of its own packed bytes.
    header.flags |= ContinuesInNext;
    header.dataCrc = ~part.crc;
  }
  WriteHeader(header, part.bytes);
  DiskFile& file = *files_[part.volume];
  // A header of another length would overwrite the packed bytes: the run ends as at a failed write.
  if (writer_.bytes.size() != part.headerSize) errorReporter.ReportWriteError(file.narrowName);
  file.Seek(static_cast<int64_t>(part.start), SeekFromStart);
  file.Write(writer_.bytes.data(), static_cast<int32_t>(writer_.bytes.size()));
  writer_.bytes.clear();
  file.Seek(0, SeekFromEnd);
}

bool VolumeOutput::WritePacked(const uint8_t* data, size_t size) {
  const bool encrypted = (written_.flags & Encrypted) != 0;
  while (size > 0) {
    WrittenPart& part = parts_.back();
    uint64_t room = settings_.volumeSize == 0 ? UINT64_MAX : RoomInVolume(0, encrypted);
    // A part holds at least a byte (a cipher block), however small the volumes.
    if (room == 0 && part.bytes == 0) room = encrypted ? kCipherBlock : 1;
    const size_t now = static_cast<size_t>(std::min<uint64_t>(size, room));
    WriteBytes(data, now);
    part.crc = Crc32Update(part.crc, data, static_cast<uint32_t>(now));
    part.bytes += now;
    data += now;
    size -= now;
    if (size == 0) break;
    // The volume is full: the part continues in the next one (its header is written again at the entry's end,
    // when the file's size is sure).
    RewritePartHeader(part, written_, false);
    if (!NextVolume()) return false;
    StartWrittenPart(ContinuedFromPrevious);
  }
  return true;
}

void VolumeOutput::WriteBytes(const uint8_t* data, size_t size) {
  for (size_t done = 0; done < size;) {
    const int32_t piece = static_cast<int32_t>(std::min<size_t>(size - done, 1u << 24));
    files_.back()->Write(data + done, piece);
    done += static_cast<size_t>(piece);
    volumeWritten_ += static_cast<uint64_t>(piece);
    totalWritten_ += static_cast<uint64_t>(piece);
  }
}

void VolumeOutput::EndWritten(const PackEntry& head) {
  for (size_t i = 0; i < parts_.size(); i++) RewritePartHeader(parts_[i], head, i + 1 == parts_.size());
  parts_.clear();
}

void VolumeOutput::DropWritten() {
  // The volumes the entry went on to are deleted, and the one it started in is cut where it started.
  if (files_.size() > firstVolume_ + 1) {
    while (files_.size() > firstVolume_ + 1) {
      files_.back()->Close();
      files_.back()->Delete();
      files_.pop_back();
      paths.pop_back();
    }
    // Its marker and archive header are on disk already.
    ResetWriter();
    writer_.bytes.clear();
  }
  DiskFile& file = *files_.back();
  file.Seek(static_cast<int64_t>(entryStart_), SeekFromStart);
  if (!file.Truncate()) errorReporter.ReportWriteError(file.narrowName);
  volumeWritten_ = entryStart_;
  totalWritten_ = entryStartTotal_;
  parts_.clear();
}

bool VolumeOutput::AddCopied(const std::vector<uint8_t>& header, DiskFile& source, uint64_t dataSize) {
  if (settings_.volumeSize != 0) return false;
  writer_.AddHeader(header);
  Flush();
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(dataSize, 1u << 20)));
  for (uint64_t done = 0; done < dataSize;) {
    const int32_t piece = static_cast<int32_t>(std::min<uint64_t>(dataSize - done, buffer.size()));
    if (source.Read(buffer.data(), piece) != piece) return false;
    files_.back()->Write(buffer.data(), piece);
    done += static_cast<uint64_t>(piece);
    volumeWritten_ += static_cast<uint64_t>(piece);
    totalWritten_ += static_cast<uint64_t>(piece);
  }
  return true;
}

bool VolumeOutput::Finish() {
  writer_.End();
  Flush();
  bool closed = true;
  for (auto& file : files_) closed = file->Close() && closed;
  if (!closed) {
    Abandon();
    return false;
  }
  for (size_t i = 0; i < files_.size(); i++) {
    if (!PutInPlace(files_[i]->narrowName, EngineFormOf(paths[i]))) {
      fprintf(stderr, "quz: %s could not be renamed to %s; the new archive is removed\n",
              ShownNameOf(files_[i]->narrowName).c_str(), paths[i].c_str());
      // Volumes put in place already would make a set without its end: they go too.
      for (size_t done = 0; done < i; done++) DeleteEntry(EngineFormOf(paths[done]).c_str(), nullptr);
      Abandon();
      return false;
    }
  }
  files_.clear();
  return true;
}

std::string VolumeOutput::TemporaryPath(const std::string& path) { return path + ".quz-part"; }

bool VolumeOutput::PutInPlace(const std::string& temporary, const std::string& path) {
  return MoveOverFile(EngineFormOf(temporary).c_str(), EngineFormOf(path).c_str());
}

void VolumeOutput::Abandon() {
  for (auto& file : files_) {
    file->Close();
    file->Delete();
  }
  files_.clear();
}
