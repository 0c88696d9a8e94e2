/*
 * Looks at the first file header with a reader of its own that reports no errors, and words the
 * message for a set entered in the middle.
 */
#include "app/first_volume.h"

#include "archive/archive_format.h"
#include "archive/archive_reader.h"
#include "platform/ui_calls.h"

bool IsLaterVolume(const char* archiveName) {
  ArchiveReader reader;
  reader.reportErrors = false;
  if (!reader.Open(archiveName, nullptr) || !reader.Identify(true)) return false;
  if (reader.encryptedHeaders) return false;
  // Bounds the search: after 64 blocks of other types the answer is false.
  for (int blocks = 0; blocks < 64; ++blocks) {
    if (reader.ReadBlock() == 0) return false;
    if (reader.lastType == FileBlock) return reader.fileHead.HasFlag(ContinuedFromPrevious);
    if (reader.lastType == EndArchiveBlock) return false;
    reader.SkipBlock();
  }
  return false;
}

void ReportLaterVolume(const char* archiveName) {
  LogError("%s is not the first volume of its set: start from the first volume (its name ends in .part1 or "
           "carries the lowest number)", archiveName);
}
