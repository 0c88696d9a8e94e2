// The archive side of the packed data pipe. The archive reader defines these calls; the pipe reaches the
// archive only through them, so the decoders depend on nothing of the archive's records or volumes.
#pragma once

#include <stdint.h>

class ArchiveReader;
class PackedDataPipe;
struct EntryHead;

// The bytes read at the archive's position, -1 when it is not open or the read failed.
int32_t ReadArchiveData(ArchiveReader& source, uint8_t* buffer, int32_t count);
// Whether the data being read continues in the next volume: by the given header, else by the entry header the
// reader read last; false with neither.
bool DataContinues(const ArchiveReader* source, const EntryHead* dataHeader);
// Where the current block starts in the volume (the progress shown counts from it).
int64_t BlockStartOf(const ArchiveReader& source);
// Opens the next volume and finds the entry's continuation; false when that cannot be done.
bool ContinueInNextVolume(ArchiveReader& source, PackedDataPipe& pipe, char commandLetter);
