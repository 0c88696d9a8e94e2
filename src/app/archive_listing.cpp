/*
 * Walks an archive's headers block by block, going on from volume to volume, and prints what the
 * header of each matching entry says; file data is skipped. ListArchive drives the walk: it
 * converts the entry's name, tests it against the patterns and hands reader and name to the table
 * or the JSON printer, which share the attribute and time helpers. Both printers read
 * reader.fileHead, so they must run before the next ReadBlock. Totals, legend and archive comment
 * belong to the table alone.
 */
#include "app/archive_listing.h"

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "app/first_volume.h"
#include "app/json_text.h"
#include "app/run_steps.h"
#include "archive/archive_reader.h"
#include "archive/volumes.h"
#include "extract/extract_options.h"
#include "platform/charset.h"
#include "platform/error_reporter.h"
#include "platform/folder_scan.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/times.h"
#include "platform/ui_calls.h"
#include "ui/console/display_text.h"
#include "ui/front_end_state.h"

namespace {

// With this hostSystem the attributes hold a Unix mode, whose type bits the octal masks below pick
// out.
constexpr uint8_t kUnixHost = 3;
constexpr uint32_t kUnixTypeMask = 0170000;
constexpr uint32_t kUnixLinkType = 0120000;
constexpr uint32_t kUnixFolderType = 0040000;

constexpr char kLegend[] =
    "Attributes: from a Unix host the type (- file, d folder, l symbolic link) and the permission bits;\n"
    "  otherwise D folder, R read-only, H hidden, S system, A archive.\n"
    "Method: m0 stored to m5 best, with the version of the decoder it needs.\n"
    "Flags: D folder, E encrypted, S solid, U Unicode name, L symbolic link, < continued from the previous\n"
    "  volume, > continued in the next volume.\n";

// The host is tested first because the same bits mean something else in the attributes of other
// systems.
bool IsLink(const EntryHead& entry) {
  return entry.hostSystem == kUnixHost && (entry.attributes & kUnixTypeMask) == kUnixLinkType;
}

// Writes ten characters for a Unix host and five for the others, plus the terminator. The
// directory argument counts only for the others; a Unix entry takes its type letter from the mode
// alone.
void AttributeText(const EntryHead& entry, bool directory, char* text, size_t size) {
  if (entry.hostSystem == kUnixHost) {
    const uint32_t mode = entry.attributes;
    const char type = (mode & kUnixTypeMask) == kUnixLinkType     ? 'l'
                      : (mode & kUnixTypeMask) == kUnixFolderType ? 'd'
                                                                  : '-';
    const char* letters = "rwxrwxrwx";
    char permissions[10];
    // The mask moves from the owner's read bit down to the others' execute bit: 0644 sets
    // positions 0, 1, 3 and 6, which gives "rw-r--r--".
    for (int bit = 0; bit < 9; ++bit) permissions[bit] = (mode & (0400u >> bit)) ? letters[bit] : '-';
    permissions[9] = 0;
    snprintf(text, size, "%c%s", type, permissions);
    return;
  }
  const uint32_t a = entry.attributes;
  snprintf(text, size, "%c%c%c%c%c", directory ? 'D' : '.', (a & AttrReadOnly) ? 'R' : '.',
           (a & AttrHidden) ? 'H' : '.', (a & AttrSystem) ? 'S' : '.', (a & AttrArchive) ? 'A' : '.');
}

// Takes no buffer size: at most seven letters and the terminator are written, so text needs eight
// bytes. A new flag raises that number.
void FlagText(const EntryHead& entry, bool directory, char* text) {
  char* p = text;
  if (directory) *p++ = 'D';
  if (entry.HasFlag(Encrypted)) *p++ = 'E';
  if (entry.HasFlag(SolidEntry)) *p++ = 'S';
  if (entry.HasFlag(UnicodeName)) *p++ = 'U';
  if (IsLink(entry)) *p++ = 'L';
  if (entry.HasFlag(ContinuedFromPrevious)) *p++ = '<';
  if (entry.HasFlag(ContinuesInNext)) *p++ = '>';
  *p = 0;
}

// The entry's name as this system writes it: the exact wide name when there is one, "/" between folders.
void EntryName(const EntryHead& entry, char* name, size_t size) {
  // The narrow name serves both when the flag is missing and when the wide name cannot be
  // converted.
  if (!(entry.HasFlag(UnicodeName) && WideToAnsi(entry.nameW, name, size))) OemToAnsi(entry.name, name, size);
}

void TimeText(const TimeStamp& t, char separator, char* text, size_t size) {
  snprintf(text, size, "%04d-%02d-%02d%c%02d:%02d:%02d", static_cast<int>(t.year), static_cast<int>(t.month),
           static_cast<int>(t.day), separator, static_cast<int>(t.hour), static_cast<int>(t.minute),
           static_cast<int>(t.second));
}

void PrintTableLine(const ArchiveReader& reader, const char* name) {
  const EntryHead& entry = reader.fileHead;
  const bool directory = reader.IsDirectoryEntry();
  char attributes[16];
  AttributeText(entry, directory, attributes, sizeof attributes);
  char flags[16];
  FlagText(entry, directory, flags);
  char method[8];
  // packingMethod is printed as a character, not as a number: '3' with version 29 becomes "m3/29".
  snprintf(method, sizeof method, "m%c/%d", entry.packingMethod, static_cast<int>(entry.unpackVersion));
  char time[32];
  TimeText(entry.modTime, ' ', time, sizeof time);
  char shown[2048];
  MakeDisplayText(name, shown, sizeof shown, false);
  printf("%-10s %14" PRId64 " %14" PRId64 "  %-6s %s  %08" PRIx32 "  %-5s %s\n", attributes, entry.unpackedSize,
         entry.packedSize, method, time, entry.dataCrc, flags, shown);
}

void PrintJsonLine(const ArchiveReader& reader, const char* name) {
  const EntryHead& entry = reader.fileHead;
  const bool directory = reader.IsDirectoryEntry();
  // Works on a copy, so that the name the caller matched keeps its separators while the JSON shows
  // "/" on every system.
  char engineName[kPathSize];
  CopyBounded(engineName, name, sizeof engineName);
  for (char* p = engineName; *p != 0; ++p) {
    if (*p == '\\') *p = '/';
  }
  fputs("{\"name\":", stdout);
  WriteJsonString(stdout, engineName);
  char attributes[16];
  AttributeText(entry, directory, attributes, sizeof attributes);
  char time[32];
  TimeText(entry.modTime, 'T', time, sizeof time);
  printf(",\"type\":\"%s\",\"size\":%" PRId64 ",\"packed\":%" PRId64 ",\"modified\":\"%s\",\"crc\":\"%08" PRIx32
         "\",\"method\":\"m%c/%d\",\"encrypted\":%s,\"solid\":%s,\"split_before\":%s,\"split_after\":%s,"
         "\"attributes\":\"%s\"",
         directory ? "folder" : IsLink(entry) ? "link" : "file", entry.unpackedSize, entry.packedSize, time,
         entry.dataCrc, entry.packingMethod, static_cast<int>(entry.unpackVersion),
         entry.HasFlag(Encrypted) ? "true" : "false", entry.HasFlag(SolidEntry) ? "true" : "false",
         entry.HasFlag(ContinuedFromPrevious) ? "true" : "false", entry.HasFlag(ContinuesInNext) ? "true" : "false",
         attributes);
  // Keeps the set-id and sticky bits, which the attribute text leaves out, and drops the type:
  // 0100644 becomes "0644".
  if (entry.hostSystem == kUnixHost) printf(",\"mode\":\"%04" PRIo32 "\"", entry.attributes & 07777);
  fputs("}\n", stdout);
}

// Walking the list moves its read position, hence the cast and the rewind before each test. An
// empty list selects nothing, so the caller has to supply a pattern even for a full listing.
bool Selected(const char* name, const NameList& patternsIn) {
  NameList& patterns = const_cast<NameList&>(patternsIn);
  patterns.Rewind();
  const char* pattern;
  while (patterns.Next(&pattern, nullptr)) {
    if (NameMatches(pattern, name, UnderFolderIfWild)) return true;
  }
  return false;
}

// Opens the archive anew, because the listing's reader may by now stand in a later volume.
// Failures stay silent: the listing is already printed and a comment is optional.
void PrintComment(const char* archiveName) {
  ArchiveReader reader;
  reader.reportErrors = false;
  if (!reader.Open(archiveName, nullptr) || !reader.Identify(true)) return;
  GrowArray<char> text;
  if (!reader.ReadComment(&text, nullptr) || text.Size() == 0) return;
  // The display conversion takes a terminated string, so the zero is added after the size has been
  // tested.
  text.Push(0);
  char shown[65536];
  MakeDisplayText(text.Data(), shown, sizeof shown, true);
  printf("\nComment:\n%s\n", shown);
}

}  // namespace

// The password must be in options before the reader opens the archive, since encrypted headers
// need it. Each early return merges its own code first, and FinishRun then supplies the result.
int ListArchive(const char* archiveName, ExtractOptions& options, bool json) {
  errorReporter.Reset();
  CopyBounded(options.password, frontEnd.password, sizeof options.password);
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
  // Tested before the heading is printed, so a refused archive leaves no half table. The check
  // uses its own reader and does not move this one.
  if (IsLaterVolume(archiveName)) {
    ReportLaterVolume(archiveName);
    errorReporter.MergeCode(ExitCode::Fatal);
    return FinishRun();
  }
  if (!json) {
    printf("%-10s %14s %14s  %-6s %-19s  %-8s  %-5s %s\n", "Attributes", "Size", "Packed", "Method", "Modified",
           "CRC", "Flags", "Name");
  }
  // Counts folders and links as well as files, each split entry once.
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
      // Set before the pattern test, because an entry that is not selected can also be the one
      // that runs on into the next volume.
      continues = entry.HasFlag(ContinuesInNext);
      char name[kPathSize];
      EntryName(entry, name, sizeof name);
      if (Selected(name, options.patterns)) {
        // Each part adds its own packed size, but the entry is printed and counted only at its
        // first part. Parts of 100, 100 and 50 bytes give one line showing 100 packed and a total
        // of 250.
        totalPacked = AddSizes(totalPacked, entry.packedSize);
        if (!entry.HasFlag(ContinuedFromPrevious)) {
          if (json) {
            PrintJsonLine(reader, name);
          } else {
            PrintTableLine(reader, name);
          }
          ++files;
          totalSize = AddSizes(totalSize, entry.unpackedSize);
        }
      }
    } else if (reader.lastType == EndArchiveBlock) {
      if ((reader.endBlock.blockFlags & MoreVolumes) == 0) break;
      // When the next volume cannot be had, the entries listed so far still get their totals, and
      // the exit code carries the warning.
      if (!SwitchVolume(reader, nullptr, 'L')) {
        errorReporter.MergeCode(ExitCode::Warning);
        break;
      }
      // Returns to the start of the current block so that the loop's ReadBlock reads it in the
      // usual way; the continue keeps SkipBlock from stepping past it.
      reader.Seek(reader.blockStart, SeekFromStart);
      continue;
    }
    reader.SkipBlock();
  }
  if (!json) {
    printf("%" PRId64 " %s, %" PRId64 " bytes, %" PRId64 " packed\n\n%s", files, files == 1 ? "entry" : "entries",
           totalSize, totalPacked, kLegend);
    PrintComment(archiveName);
  }
  fflush(stdout);
  return FinishRun();
}

