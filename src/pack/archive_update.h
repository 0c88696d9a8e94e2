// Adding to an existing archive: its blocks are copied as they are, except the entries that newer files replace,
// and the files to add are packed after them into a new file that then takes the archive's place, so that a
// failure or Ctrl-C leaves the archive as it was. Only the layout this packer writes can be added to: one file,
// not solid, the archive at the file's start (a self-extractor is made again with quz s).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "pack/input_list.h"
#include "pack/pack_options.h"

class VolumeOutput;

class ArchiveUpdate {
 public:
  ArchiveUpdate() : reader_(&readOptions_) {}
  ~ArchiveUpdate();

  // Reads the archive's blocks; false (reported) when it cannot be added to as asked.
  bool Open(const std::string& path, const PackOptions& options);
  // Leaves in inputs what is to be packed: files newer than the entry of the same name (which is then left out
  // of the copy) and, unless freshening, files the archive does not hold.
  void Choose(std::vector<InputEntry>& inputs, UpdateMode mode, uint8_t hostSystem);
  // Whether the new archive would differ from the old one.
  bool Changes(const std::vector<InputEntry>& inputs, const PackOptions& options) const;
  // Copies the blocks kept, in their order; false when the archive cannot be read.
  bool CopyKept(VolumeOutput& output, PackResult& result);
  void Close() { reader_.Close(); }

 private:
  struct Block {
    std::vector<uint8_t> header;  // as read, decrypted
    int64_t dataStart = 0;
    uint64_t dataSize = 0;
    bool isFile = false;
    bool isComment = false;
    int owner = -1;  // a sub-block after an entry goes with it
    std::string name;
    TimeStamp modified;
    bool preciseTime = false;
    bool dropped = false;
  };

  bool Refuse(const std::string& path, const char* why);
  bool ReadBlocks(const std::string& path, bool replaceComment);

  ReaderOptions readOptions_;
  ArchiveReader reader_;
  std::vector<Block> blocks_;
};

// Packs the inputs into the archive at path as the options' update mode says; without an archive there, `-u`
// makes a new one. Exit codes as for packing; an archive that needs no change is left untouched (0).
int UpdateArchive(const std::string& path, const std::vector<InputArgument>& inputs, const PackOptions& options,
                  PackResult& result);
