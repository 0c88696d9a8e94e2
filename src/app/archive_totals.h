// What an installer holds, read from the headers without unpacking: counts, sizes and encryption, for the
// check before an installation and for the module's --info.
#pragma once

#include <stdint.h>

struct ArchiveTotals {
  uint32_t files = 0;
  uint32_t folders = 0;
  uint32_t encryptedFiles = 0;
  int64_t unpackedBytes = 0;
  int64_t packedBytes = 0;
  bool encryptedHeaders = false;
  bool moreVolumes = false;  // a volume set: the totals are those of the first volume's headers
  bool ended = false;        // the end block was read: no header is missing after the last one counted
};

// Walks the headers of the archive's first volume (the password of encrypted headers comes from sfxSettings or
// is asked for). False when it is no archive.
bool ReadArchiveTotals(const char* archiveName, ArchiveTotals& totals);
