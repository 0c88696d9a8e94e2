/*
 * Links the unpacking code to the archive reader, passing on reads, the current block's position
 * and the switch to the next volume.
 */
#include "unpack/packed_source.h"

#include "archive/archive_reader.h"
#include "archive/volumes.h"

int32_t ReadArchiveData(ArchiveReader& source, uint8_t* buffer, int32_t count) {
  if (!source.IsOpen()) return -1;
  return source.Read(buffer, count);
}

bool DataContinues(const ArchiveReader* source, const EntryHead* dataHeader) {
  const EntryHead* head = dataHeader;
  // Without a header given, the reader's current file entry decides; with no reader either,
  // nothing continues.
  if (head == nullptr && source != nullptr) head = &source->fileHead;
  return head != nullptr && head->HasFlag(ContinuesInNext);
}

int64_t BlockStartOf(const ArchiveReader& source) { return source.blockStart; }

bool ContinueInNextVolume(ArchiveReader& source, PackedDataPipe& pipe, char commandLetter) {
  return SwitchVolume(source, &pipe, commandLetter);
}
