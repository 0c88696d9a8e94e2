#include "archive/volumes.h"

#include <string.h>

#include "archive/archive_reader.h"
#include "platform/charset.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/ui_calls.h"
#include "unpack/packed_data_pipe.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Room for the longest growth of a derivation (".quz" appended and one digit inserted) past a full name.
constexpr int kWorkCapacity = kVolumeNameCapacity + 8;

void DeriveInPlace(char* name, bool oldNumbering) {
  char* extension = ExtensionOf(name);
  if (extension == nullptr) {
    strcat(name, ".quz");
    extension = ExtensionOf(name);
  } else if (extension[1] == 0 || CompareNoCase(extension + 1, "exe") == 0 ||
             CompareNoCase(extension + 1, "sfx") == 0) {
    strcpy(extension + 1, "quz");
  }

  if (!oldNumbering) {
    char* p = VolumeNumberPosition(name);
    for (;;) {
      if (*p != '9') {
        ++*p;
        break;
      }
      *p = '0';
      if (p == name || !IsDigit(p[-1])) {
        // The run of digits grows by one: "9" becomes "10".
        memmove(p + 1, p, strlen(p) + 1);
        *p = '1';
        break;
      }
      --p;
    }
    return;
  }

  if (!IsDigit(extension[2]) || !IsDigit(extension[3])) {
    strcpy(extension + 2, "00");
    return;
  }
  char* p = extension + 3;
  for (;;) {
    if (*p != '9') {
      ++*p;
      break;
    }
    if (p[-1] == '.') {
      *p = 'A';
      break;
    }
    *p = '0';
    --p;
  }
}

}  // namespace

char* VolumeNumberPosition(char* path) {
  // Only the file name is numbered: the digits of a folder on the way are no volume number.
  char* name = NamePartOf(path);
  if (*name == 0) return name;
  char* p = name + strlen(name) - 1;
  while (p > name && !IsDigit(*p)) --p;
  char* q = p;
  while (q > name && IsDigit(*q)) --q;
  // In "name.part1of3.quz" the first number counts, provided a dot of the name part comes before it.
  for (; q > name && *q != '.'; --q) {
    if (IsDigit(*q)) {
      const char* dot = FindCharDbcs(NamePartOf(name), '.');
      if (dot != nullptr && dot < q) p = q;
      break;
    }
  }
  return p;
}

void DeriveNextVolume(char* name, bool oldNumbering) {
  char work[kWorkCapacity];
  CopyBounded(work, name, kVolumeNameCapacity);
  DeriveInPlace(work, oldNumbering);
  if (strlen(work) < static_cast<size_t>(kVolumeNameCapacity)) strcpy(name, work);
}

void DeriveVolumeAfterModule(char* name, bool oldNumbering) {
  char work[kWorkCapacity];
  CopyBounded(work, name, kVolumeNameCapacity);
  char* extension = ExtensionOf(work);
  bool holdsNumber = false;
  for (const char* p = extension != nullptr ? extension : ""; *p != 0; ++p) holdsNumber = holdsNumber || IsDigit(*p);
  if (extension != nullptr && !(holdsNumber && !oldNumbering)) *extension = 0;
  strcat(work, ".quz");
  DeriveInPlace(work, oldNumbering);
  if (strlen(work) < static_cast<size_t>(kVolumeNameCapacity)) strcpy(name, work);
}

bool SwitchVolume(ArchiveReader& reader, PackedDataPipe* pipe, char /*commandLetter*/) {
  const int typeBefore = reader.lastType;
  EntryHead& head = typeBefore == SubBlock ? reader.subHead : reader.fileHead;
  const bool split = (typeBefore == FileBlock || typeBefore == SubBlock) && head.HasFlag(ContinuesInNext);

  if (pipe != nullptr && split && head.unpackVersion >= 20 && head.dataCrc != 0xFFFFFFFF &&
      pipe->partCrc != ~head.dataCrc) {
    LogError(LoadText(MsgPackedCrcFailed), OemToAnsiStatic(head.name));
  }

  const int64_t position = reader.Tell();
  reader.Close();

  char current[kVolumeNameCapacity];
  CopyBounded(current, reader.narrowName, sizeof current);
  // A self-extractor stands for the first volume under whatever name it was given.
  void (*derive)(char*, bool) = reader.moduleSize > 0 ? DeriveVolumeAfterModule : DeriveNextVolume;
  char next[kVolumeNameCapacity];
  CopyBounded(next, current, sizeof next);
  derive(next, (reader.archiveHead.blockFlags & NewVolumeNames) == 0);

  bool opened = false;
  bool firstFailure = true;
  for (;;) {
    if (reader.Open(next, nullptr)) {
      opened = true;
      break;
    }
    if (firstFailure) {
      firstFailure = false;
      // Sets renamed by hand often keep the old numbering, whatever their header says.
      char alternative[kVolumeNameCapacity];
      CopyBounded(alternative, current, sizeof alternative);
      derive(alternative, true);
      if (reader.Open(alternative, nullptr)) {
        CopyBounded(next, alternative, sizeof next);
        opened = true;
        break;
      }
    }
    if (AskNextVolume(next) != 1) break;
    next[sizeof next - 1] = 0;
  }

  if (!opened) {
    // Named with the place it was looked for, so that the user can put it there.
    LogError("%s: %s", LoadText(MsgVolumeAbsent), next);
    if (reader.Open(current, nullptr)) reader.Seek(position, SeekFromStart);
    return false;
  }

  reader.IdentifyOrStop(true);
  LogLine(LoadText(MsgExtractingFrom), NamePartOf(next));

  const bool found = (split ? reader.FindBlock(typeBefore) : reader.ReadBlock()) != 0;
  if (found && reader.lastType == FileBlock) {
    reader.NormalizeAttributes();
    reader.Seek(reader.nextBlock - reader.fileHead.packedSize, SeekFromStart);
  }

  if (pipe != nullptr) {
    if (typeBefore == EndArchiveBlock) {
      pipe->continuesInNextVolume = false;
    } else if (split && !found) {
      // Without its continuation the entry's data ends here; the decoder sees the end and the CRC tells.
      pipe->continuesInNextVolume = false;
      pipe->packedLeft = 0;
    } else {
      pipe->continuesInNextVolume = head.HasFlag(ContinuesInNext);
      pipe->packedLeft = head.packedSize;
    }
    pipe->volumeLength = reader.LengthOf();
    pipe->partBytesRead = 0;
    pipe->partCrc = 0xFFFFFFFF;
  }
  return true;
}
