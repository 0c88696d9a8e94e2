// The extraction driver: turns the entries of the archives named in the options into files and folders.
#pragma once

#include <stdint.h>

#include "extract/extract_options.h"
#include "extract/folder_times.h"
#include "platform/wide_char.h"
#include "unpack/packed_data_pipe.h"

class ArchiveReader;
class DiskFile;
class LzDecoder;
struct EntryHead;

class Extractor {
 public:
  Extractor();
  // Wipes the password.
  ~Extractor();
  Extractor(const Extractor&) = delete;
  Extractor& operator=(const Extractor&) = delete;

  // The whole run; the exit code is merged into errorReporter. Reset errorReporter before calling it.
  void ExtractAll(ExtractOptions& options);
  // One archive with all its volumes.
  void ExtractOneArchive(ExtractOptions& options);
  // Handles the block that ReadBlock just read; true to go on with the next block, false to end this archive.
  bool ExtractEntry(ExtractOptions& options, ArchiveReader& reader, int headerSize);

  PackedDataPipe pipe;  // first: the decoder and the reader reach it from the extractor's address
  LzDecoder* decoder;   // made with the extractor (window allocated at once), deleted with it
  uint32_t entryCount = 0;      // files and folders extracted, whole run
  uint32_t fileCount = 0;       // files whose data came out whole (CRC checked), whole run
  int64_t byteCount = 0;        // their bytes
  uint32_t matchedCount = 0;    // entries selected by a pattern, per archive
  bool allMatchesExact = true;  // every selected entry equalled its pattern, per archive
  char archiveName[1025] = {};
  WideChar archiveNameW[1024] = {};
  char password[128] = {};
  bool previousExtracted = false;  // sub-blocks that follow apply to the last output
  char outputName[1024] = {};
  WideChar outputNameW[1024] = {};
  bool passwordCancelled = false;
  uint32_t encryptedFailures = 0;  // encrypted files whose CRC failed: with a password given, most likely wrong
  bool sealSeen = false;  // a verification block was read in this volume: nothing more is extracted from it
  PendingFolderTimes folderTimes;  // set after each archive, once the files inside the folders are written

 private:
  struct EntryState;
  // How ExtractEntry goes on after a selected entry: end this archive, go to the next block, or finish the entry.
  enum class EntryStep { Stop, Next, Finish };

  // After the last block of a volume whose entry goes on: false when the next volume cannot be had.
  bool OpenNextVolume(ExtractOptions& options, ArchiveReader& reader);
  // A block that is no file entry: seals, sub-blocks for the last output, the end of a volume.
  bool PassOtherBlock(ExtractOptions& options, ArchiveReader& reader);
  // The entry's safe relative name, and whether a pattern selects it.
  void ChooseName(ExtractOptions& options, ArchiveReader& reader, EntryState& state);
  // A selected entry, or one decoded to keep a solid stream whole: asks, creates the output, decodes, checks.
  EntryStep ExtractSelected(ExtractOptions& options, ArchiveReader& reader, EntryState& state, DiskFile& output);
  // outputName and its wide twin: the destination followed by the entry's name.
  void MakeOutputName(const ExtractOptions& options, const EntryHead& entry, EntryState& state);
  void CreateFolderEntry(ExtractOptions& options, const EntryHead& entry, const EntryState& state);
  // Creates the output file (asking before a replace); state.extract is cleared when there is none.
  void OpenOutput(ExtractOptions& options, const EntryHead& entry, EntryState& state, DiskFile& output);
  // Decodes the entry's data through the pipe and checks it; true when it came out whole.
  bool DecodeData(ExtractOptions& options, ArchiveReader& reader, const EntryState& state, DiskFile& output);
  // Times, attributes, mode and link of an output that came out whole.
  void FinishOutput(const ExtractOptions& options, const EntryHead& entry, const EntryState& state, DiskFile& output,
                    bool whole);
};
