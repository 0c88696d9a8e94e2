// What `quz a` is asked to do.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// PPM blocks: when the packer may code a block with the context model instead of LZ, and which model.
struct PpmSettings {
  enum class Use : uint8_t {
    BestLevel,  // text blocks at level 5, where PPM packs them smaller
    Text,       // text blocks at every compressing level
    Always,     // every block
    Never,
  };
  Use use = Use::BestLevel;
  int order = 16;      // 2 to 16, 19, 22 ... 64
  int memoryMb = 128;  // model memory, 1 to 256 MiB; the reader needs as much
};

class ArchiveUpdate;

// How an existing archive is treated: replaced as a whole (with overwrite), or added to.
enum class UpdateMode : uint8_t {
  None,
  Update,   // files newer than their entry replace it; files the archive does not hold are added
  Freshen,  // only files newer than their entry replace it
};

struct PackOptions {
  int level = 3;                 // 0 stores, 1 (fastest) to 5 (best)
  bool solid = false;
  int threads = 1;               // worker threads of the packer; the archive's bytes do not depend on it
  PpmSettings ppm;
  std::string password;          // empty: no encryption
  bool encryptHeaders = false;   // with a password: every header after the archive header is encrypted too
  std::string comment;           // the archive comment, stored as it is; empty: none
  uint64_t volumeSize = 0;       // 0: one archive file
  bool oldVolumeNames = false;   // name.quz, name.q00 ... instead of name.part1.quz ...
  std::vector<std::string> exclusions;  // wildcards matched against names and their last part
  bool overwrite = false;        // an existing archive may be replaced
  std::vector<std::string> leaveOut;  // files the run writes besides the archive, never packed themselves
  UpdateMode update = UpdateMode::None;
  ArchiveUpdate* source = nullptr;  // while adding to an archive: the blocks copied before the new entries
  // Files of at least this many bytes, not solid, are written to the archive as they are packed, their headers
  // completed afterwards, instead of being held whole until packed.
  uint64_t writeAsPackedFrom = uint64_t(16) << 20;
  // Called as packing goes on with the bytes read and written so far; false cancels the run. May be null.
  bool (*progress)(uint64_t bytesIn, uint64_t bytesOut) = nullptr;
};

// What a run did, for the result line.
struct PackResult {
  uint64_t files = 0;
  uint64_t folders = 0;
  uint64_t bytesIn = 0;
  uint64_t bytesOut = 0;
  uint64_t skipped = 0;  // inputs that could not be read, reported and left out
  uint64_t kept = 0;     // entries copied from the archive added to
  uint64_t changed = 0;  // files whose size changed while they were read, reported and packed as read
  std::vector<std::string> archivePaths;
};
