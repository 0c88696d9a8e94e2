/*
 * Adds up the file headers of a single volume until its end block or a read that yields nothing,
 * and leaves any error message to the caller.
 */
#include "app/archive_totals.h"

#include "archive/archive_format.h"
#include "archive/archive_reader.h"
#include "extract/extract_options.h"
#include "platform/charset.h"
#include "ui/front_end_state.h"

namespace {

void Count(const ArchiveReader& reader, ArchiveTotals& totals) {
  const EntryHead& entry = reader.fileHead;
  if (reader.IsDirectoryEntry()) {
    ++totals.folders;
    return;
  }
  // Counted before the continuation test: a part's packed bytes lie in this volume, while the
  // entry itself belongs to the one where it began.
  totals.packedBytes += entry.packedSize;
  if (entry.HasFlag(ContinuedFromPrevious)) return;
  ++totals.files;
  // Sizes from damaged headers may be anything; such a header is reported when the archive is read.
  if (entry.unpackedSize > 0) totals.unpackedBytes += entry.unpackedSize;
  if (entry.HasFlag(Encrypted)) ++totals.encryptedFiles;
  if (entry.HasFlag(ContinuesInNext)) totals.moreVolumes = true;
}

}  // namespace

bool ReadArchiveTotals(const char* archiveName, ArchiveTotals& totals) {
  // Clears an earlier result, so the totals are zero when false is returned.
  totals = ArchiveTotals();
  ExtractOptions options;
  CopyBounded(options.password, frontEnd.password, sizeof options.password);
  ArchiveReader reader(&options);
  reader.reportErrors = false;
  if (!reader.Open(archiveName, nullptr) || !reader.Identify(true)) return false;
  totals.encryptedHeaders = reader.encryptedHeaders;
  for (;;) {
    // Headers that stop without an end block still give true; only ended, left false, shows it.
    if (reader.ReadBlock() == 0) break;
    if (reader.lastType == FileBlock) Count(reader, totals);
    if (reader.lastType == EndArchiveBlock) {
      totals.ended = true;
      if ((reader.endBlock.blockFlags & MoreVolumes) != 0) totals.moreVolumes = true;
      break;
    }
    reader.SkipBlock();
  }
  return true;
}
