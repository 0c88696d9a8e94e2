#include "cli/list_archive.h"

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "app/run_steps.h"
#include "app/sfx_settings.h"
#include "archive/archive_reader.h"
#include "archive/volumes.h"
#include "extract/error_reporter.h"
#include "platform/charset.h"
#include "platform/paths.h"
#include "platform/times.h"
#include "ui/messages.h"
#include "ui/ui_calls.h"

namespace {

constexpr uint8_t kUnixHost = 3;
constexpr uint32_t kUnixTypeMask = 0170000;
constexpr uint32_t kUnixLinkType = 0120000;
constexpr uint32_t kUnixFolderType = 0040000;

void AttributeText(const EntryHead& entry, bool directory, char* text, size_t size) {
  if (entry.hostSystem == kUnixHost) {
    const uint32_t mode = entry.attributes;
    const char type = (mode & kUnixTypeMask) == kUnixLinkType     ? 'l'
                      : (mode & kUnixTypeMask) == kUnixFolderType ? 'd'
                                                                  : '-';
    const char* letters = "rwxrwxrwx";
    char permissions[10];
    for (int bit = 0; bit < 9; ++bit) permissions[bit] = (mode & (0400u >> bit)) ? letters[bit] : '-';
    permissions[9] = 0;
    snprintf(text, size, "%c%s", type, permissions);
    return;
  }
  const uint32_t a = entry.attributes;
  snprintf(text, size, "%c%c%c%c%c     ", directory ? 'D' : '.', (a & AttrReadOnly) ? 'R' : '.',
           (a & AttrHidden) ? 'H' : '.', (a & AttrSystem) ? 'S' : '.', (a & AttrArchive) ? 'A' : '.');
}

void FlagText(const ArchiveReader& reader, bool directory, char* text) {
  const EntryHead& entry = reader.fileHead;
  char* p = text;
  if (directory) *p++ = 'D';
  if (entry.HasFlag(Encrypted)) *p++ = 'E';
  if (entry.HasFlag(SolidEntry)) *p++ = 'S';
  if (entry.HasFlag(UnicodeName)) *p++ = 'U';
  if (entry.hostSystem == kUnixHost && (entry.attributes & kUnixTypeMask) == kUnixLinkType) *p++ = 'L';
  if (entry.HasFlag(ContinuedFromPrevious)) *p++ = '<';
  if (entry.HasFlag(ContinuesInNext)) *p++ = '>';
  *p = 0;
}

void PrintEntry(const ArchiveReader& reader) {
  const EntryHead& entry = reader.fileHead;
  const bool directory = reader.IsDirectoryEntry();
  char name[kPathSize];
  if (entry.HasFlag(UnicodeName) && WideToAnsi(entry.nameW, name, sizeof name)) {
    // The wide name is the exact one; the 8-bit name is only its OEM approximation.
  } else {
    OemToAnsi(entry.name, name, sizeof name);
  }
  char attributes[16];
  AttributeText(entry, directory, attributes, sizeof attributes);
  char flags[16];
  FlagText(reader, directory, flags);
  const TimeStamp& t = entry.modTime;
  char method[8];
  snprintf(method, sizeof method, "m%c/%d", entry.packingMethod, static_cast<int>(entry.unpackVersion));
  printf("%-10s %14" PRId64 " %14" PRId64 "  %-6s %04d-%02d-%02d %02d:%02d:%02d  %08" PRIx32 "  %-5s %s\n",
         attributes, entry.unpackedSize, entry.packedSize, method, static_cast<int>(t.year),
         static_cast<int>(t.month), static_cast<int>(t.day), static_cast<int>(t.hour), static_cast<int>(t.minute),
         static_cast<int>(t.second), entry.dataCrc, flags, name);
}

}  // namespace

int ListArchive(const char* archiveName) {
  errorReporter.Reset();
  ExtractOptions options;
  CopyBounded(options.password, sfxSettings.password, sizeof options.password);
  ArchiveReader reader(&options);
  if (!reader.OpenOrReport(archiveName, nullptr)) {
    errorReporter.MergeCode(ExitCode::OpenFailed);
    return FinishRun();
  }
  if (!reader.Identify(true)) {
    LogError("%s", LoadText(MsgNotAnArchive));
    errorReporter.MergeCode(ExitCode::Warning);
    return FinishRun();
  }
  printf("%-10s %14s %14s  %-6s %-19s  %-8s  %-5s %s\n", "Attributes", "Size", "Packed", "Method", "Modified",
         "CRC", "Flags", "Name");
  int64_t files = 0;
  int64_t totalSize = 0;
  int64_t totalPacked = 0;
  bool continues = false;
  for (;;) {
    int headerSize = reader.ReadBlock();
    // A split entry's data may run to the end of its volume without an end block: its continuation is the
    // next block to look at.
    if (headerSize == 0 && (!continues || !SwitchVolume(reader, nullptr, 'L'))) break;
    if (reader.lastType == FileBlock) {
      EntryHead& entry = reader.fileHead;
      continues = entry.HasFlag(ContinuesInNext);
      totalPacked += entry.packedSize;
      if (!entry.HasFlag(ContinuedFromPrevious)) {
        PrintEntry(reader);
        ++files;
        totalSize += entry.unpackedSize;
      }
    } else if (reader.lastType == EndArchiveBlock) {
      if ((reader.endBlock.blockFlags & MoreVolumes) == 0) break;
      if (!SwitchVolume(reader, nullptr, 'L')) {
        errorReporter.MergeCode(ExitCode::Warning);
        break;
      }
      reader.Seek(reader.blockStart, SeekFromStart);
      continue;
    }
    reader.SkipBlock();
  }
  printf("%" PRId64 " entries, %" PRId64 " bytes, %" PRId64 " packed\n", files, totalSize, totalPacked);
  return FinishRun();
}
