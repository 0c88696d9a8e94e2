/*
 * Adds to or freshens an existing archive by building a new one from its kept blocks and the newer
 * inputs. Open checks the archive header and indexes the blocks, Choose marks those to be replaced
 * and trims the inputs to match, and the packer then calls CopyKept through options.source before
 * it adds any input. The index holds headers and data positions, not the data, so the reader must
 * stay open on the old archive until CopyKept has run.
 */
#include "pack/archive_update.h"

#include <stdio.h>
#include <string.h>

#include <unordered_map>

#include "pack/archive_packer.h"
#include "pack/archive_writer.h"
#include "pack/volume_output.h"
#include "platform/charset.h"
#include "platform/secure_wipe.h"
#include "platform/unix_entries.h"

namespace {

constexpr uint8_t kUnixHost = 3;

// Names are compared as the packing system compares file names: exactly on a Unix host, without regard to
// ASCII case elsewhere.
std::string NameKey(const std::string& name, uint8_t hostSystem) {
  std::string key = name;
  if (hostSystem != kUnixHost) {
    for (char& c : key) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return key;
}

// The Unicode name wins when the entry has one, so that it can match the UTF-8 names of the
// inputs.
std::string EntryNameOf(const EntryHead& entry) {
  if (entry.HasFlag(UnicodeName) && entry.nameW[0] != 0) return Utf16ToUtf8(std::u16string(entry.nameW));
  return entry.name;
}

// A file is newer than its entry when its time is later at the precision the entry kept: two seconds for an
// entry with the DOS time alone.
bool IsNewerThanEntry(TimeStamp file, const TimeStamp& entry, bool preciseEntry) {
  if (!preciseEntry) {
    // A file at second 7.5 is compared as second 6, so an entry stored from that same file with
    // second 6 does not count as older.
    file.second &= ~1;
    file.remainder = 0;
  }
  return IsNewer(file, entry);
}

}  // namespace

ArchiveUpdate::~ArchiveUpdate() { SecureWipe(readOptions_.password, sizeof readOptions_.password); }

// Gives the reason, closes the archive and returns false, so that a check can end with return
// Refuse(...).
bool ArchiveUpdate::Refuse(const std::string& path, const char* why) {
  fprintf(stderr, "quz: %s %s; it is left as it is\n", path.c_str(), why);
  reader_.Close();
  return false;
}

bool ArchiveUpdate::Open(const std::string& path, const PackOptions& options) {
  reader_.reportErrors = false;
  const std::string name = EngineFormOf(path);
  if (!reader_.Open(name.c_str(), nullptr)) return Refuse(path, "cannot be opened");
  // The archive header is looked at before the reader identifies the archive, which would ask for the password
  // of encrypted headers on its own.
  uint8_t head[kMarkerSize + kArchiveHeadSize] = {};
  // A file too short to hold the marker and the archive header fails here, and is then refused as
  // not starting with an archive.
  const bool read = reader_.Read(head, sizeof head) == static_cast<int32_t>(sizeof head);
  bool marker = read;
  for (int i = 0; i < kMarkerSize && marker; i++) marker = head[i] == MarkerByte(i);
  if (!marker) return Refuse(path, "does not start with an archive (a self-extractor is made again with quz s)");
  const uint16_t flags = static_cast<uint16_t>(head[kMarkerSize + 3] | head[kMarkerSize + 4] << 8);
  if ((flags & VolumeSet) != 0) return Refuse(path, "is a volume of a set, which cannot be added to");
  if ((flags & SolidArchive) != 0) return Refuse(path, "is solid: pack it anew with -y to change it");
  if ((flags & OldComment) != 0) return Refuse(path, "has a comment of the oldest form, which cannot be kept");
  if ((flags & EncryptedHeaders) != 0) {
    if (!options.encryptHeaders || options.password.empty()) {
      return Refuse(path, "has encrypted headers: give its password with -hp");
    }
    snprintf(readOptions_.password, sizeof readOptions_.password, "%s", options.password.c_str());
  }
  // Identify starts over from the first byte. Its flags must equal those read by hand above, or
  // the refusals just made were decided on a different header.
  if (!reader_.Seek(0, SeekFromStart) || !reader_.Identify(false) || reader_.moduleSize != 0 ||
      reader_.archiveHead.blockFlags != flags) {
    return Refuse(path, "is damaged, or the password is wrong");
  }
  return ReadBlocks(path, !options.comment.empty());
}

bool ArchiveUpdate::ReadBlocks(const std::string& path, bool replaceComment) {
  GrowArray<uint8_t> header;
  // The reader fills this local buffer with the raw header of each block it reads, so the pointer
  // to it is cleared again before the function returns.
  reader_.headerCopy = &header;
  int lastFile = -1;
  // Becomes true only at an end block that announces no further volume. Every other way out of the
  // loop leaves it false, and the archive is refused rather than rewritten from a partial index.
  bool ended = false;
  while (reader_.ReadBlock() > 0) {
    if (reader_.brokenHeader) break;
    const uint8_t type = reader_.currentHead.blockType;
    if (type == EndArchiveBlock) {
      if ((reader_.endBlock.blockFlags & MoreVolumes) != 0) break;
      ended = true;
      break;
    }
    Block block;
    block.header.assign(header.Data(), header.Data() + header.Size());
    block.dataStart = reader_.Tell();
    // A next block before the data start would turn into a huge unsigned size in the subtraction
    // below.
    if (reader_.nextBlock < block.dataStart) break;
    block.dataSize = static_cast<uint64_t>(reader_.nextBlock - block.dataStart);
    if (type == FileBlock) {
      const EntryHead& entry = reader_.fileHead;
      if (entry.HasFlag(ContinuedFromPrevious) || entry.HasFlag(ContinuesInNext) || entry.nameCut) break;
      block.isFile = true;
      block.name = EntryNameOf(entry);
      block.modified = entry.modTime;
      block.preciseTime = entry.HasFlag(ExtendedTimes);
      // The index this block is about to get in blocks_; later blocks use it to name the file they
      // belong to.
      lastFile = static_cast<int>(blocks_.size());
    } else if (type == SubBlock && lastFile < 0 && strcmp(reader_.subHead.name, "CMT") == 0) {
      // Only a CMT block ahead of the first file is the archive comment. It is dropped when a new
      // one is given, as the packer writes that itself.
      block.isComment = true;
      block.dropped = replaceComment;
    } else {
      // With no file before it the owner is -1, and the block is kept whatever happens to the
      // files.
      block.owner = lastFile;
    }
    blocks_.push_back(std::move(block));
    if (!reader_.Seek(reader_.nextBlock, SeekFromStart)) break;
  }
  reader_.headerCopy = nullptr;
  header.Release(true);
  if (!ended) {
    blocks_.clear();
    return Refuse(path, "is damaged, the password is wrong, or it goes on in another volume");
  }
  return true;
}

void ArchiveUpdate::Choose(std::vector<InputEntry>& inputs, UpdateMode mode, uint8_t hostSystem) {
  // One name may belong to several entries, so each key leads to a list of block indexes.
  std::unordered_map<std::string, std::vector<size_t>> entries;
  for (size_t i = 0; i < blocks_.size(); i++) {
    if (blocks_[i].isFile) entries[NameKey(blocks_[i].name, hostSystem)].push_back(i);
  }
  std::vector<InputEntry> chosen;
  for (InputEntry& input : inputs) {
    const auto found = entries.find(NameKey(input.archiveName, hostSystem));
    if (found == entries.end()) {
      // Freshen passes over files the archive does not hold yet; Update adds them.
      if (mode == UpdateMode::Update) chosen.push_back(std::move(input));
      continue;
    }
    // The file must be newer than all entries of its name: with entries from 10:00 and 12:00, a
    // file from 11:00 is left out and both entries stay.
    bool newer = true;
    for (size_t i : found->second) {
      newer = newer && IsNewerThanEntry(input.modificationTime, blocks_[i].modified, blocks_[i].preciseTime);
    }
    if (!newer) continue;
    // Dropping the old entries and choosing the input go together; one without the other would
    // lose the file or store it twice.
    for (size_t i : found->second) blocks_[i].dropped = true;
    chosen.push_back(std::move(input));
  }
  // Blocks that follow a replaced file go with it, since otherwise they would be applied to
  // whichever file then precedes them.
  for (Block& block : blocks_) {
    if (block.owner >= 0 && blocks_[static_cast<size_t>(block.owner)].dropped) block.dropped = true;
  }
  inputs = std::move(chosen);
}

// Relies on Choose having run, as it looks at the trimmed inputs and the dropped marks. A new
// comment alone is reason enough to rewrite.
bool ArchiveUpdate::Changes(const std::vector<InputEntry>& inputs, const PackOptions& options) const {
  if (!inputs.empty() || !options.comment.empty()) return true;
  for (const Block& block : blocks_) {
    if (block.dropped) return true;
  }
  return false;
}

bool ArchiveUpdate::CopyKept(VolumeOutput& output, PackResult& result) {
  // Blocks go out in their old order, which keeps sub-blocks directly behind the file they belong
  // to.
  for (const Block& block : blocks_) {
    if (block.dropped) continue;
    if (!reader_.Seek(block.dataStart, SeekFromStart) || !output.AddCopied(block.header, reader_, block.dataSize)) {
      fprintf(stderr, "quz: the archive could not be read again\n");
      return false;
    }
    if (block.isFile) result.kept++;
  }
  // Closed before the new archive is renamed over it, which some systems refuse for an open file.
  reader_.Close();
  return true;
}

int UpdateArchive(const std::string& path, const std::vector<InputArgument>& inputs, const PackOptions& options,
                  PackResult& result) {
  if (!PathExists(path)) {
    if (options.update == UpdateMode::Freshen) {
      fprintf(stderr, "quz: %s does not exist; nothing to freshen\n", path.c_str());
      return 2;
    }
    PackOptions fresh = options;
    fresh.update = UpdateMode::None;
    return PackArchive(path, inputs, fresh, result);
  }
  ArchiveUpdate update;
  if (!update.Open(path, options)) return 2;
  InputList list = GatherInputs(inputs, options.exclusions, PackingHostSystem());
  std::vector<std::string> written = options.leaveOut;
  // The archive and its temporary file may lie inside a folder being packed, and must not be
  // packed into themselves.
  written.insert(written.end(), {path, VolumeOutput::TemporaryPath(path)});
  LeaveOutFiles(list, written);
  update.Choose(list.entries, options.update, PackingHostSystem());
  // Nothing has been written yet at this point, so an archive that is up to date is not touched;
  // input problems still give exit code 1.
  if (!update.Changes(list.entries, options)) {
    ReportInputProblems(list);
    fprintf(stderr, "quz: %s is up to date\n", path.c_str());
    return list.problems.empty() ? 0 : 1;
  }
  // Replacing the old archive is the purpose here, so overwrite is set whatever the caller asked.
  // The packer holds only a pointer to update, which has to outlive the call.
  PackOptions into = options;
  into.overwrite = true;
  into.source = &update;
  // The new archive is written beside the old one, which it replaces only once it is whole.
  const int code = PackInputList(path, list, into, result);
  update.Close();
  return code;
}
