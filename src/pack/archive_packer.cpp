#include "pack/archive_packer.h"

#include <stdio.h>

#include <algorithm>
#include <deque>
#include <memory>

#include "archive/archive_format.h"
#include "pack/aes_encryptor.h"
#include "pack/archive_update.h"
#include "pack/input_list.h"
#include "pack/input_reader.h"
#include "pack/lz_encoder.h"
#include "pack/volume_output.h"
#include "platform/disk_file.h"
#include "platform/unix_entries.h"

namespace {

constexpr uint8_t kUnpackVersion = 29;

bool IsPlainAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Name, times, attributes and host of an entry; its data comes later.
PackEntry HeaderOf(const InputEntry& input, uint8_t hostSystem) {
  PackEntry entry;
  entry.name = input.archiveName;
  if (!IsPlainAscii(entry.name)) {
    entry.nameForm = NameForm::CompressedWide;
    entry.wideName = Utf8ToUtf16(entry.name);
  }
  entry.hostSystem = hostSystem;
  entry.attributes = input.attributes;
  entry.directory = input.isFolder;
  if (input.isFolder && hostSystem != 3) entry.attributes |= 0x10;
  entry.dosTime = input.dosTime;
  if (input.modificationTime.IsSet()) {
    // The modification time to the 100 ns the system gives, beyond the two-second steps of the DOS time.
    entry.extendedTimes = true;
    PackTime& time = entry.times[0];
    time.present = true;
    time.oddSecond = (input.modificationTime.second & 1) != 0;
    time.fractionBytes = input.modificationTime.remainder != 0 ? 3 : 0;
    time.remainder = static_cast<uint32_t>(input.modificationTime.remainder);
  }
  entry.unpackVersion = kUnpackVersion;
  entry.rawPacked = true;
  entry.crcGiven = true;
  entry.dataCrc = 0;
  entry.unpackedSize = 0;
  return entry;
}

void Encrypt(PackEntry& entry, const std::string& password) {
  if (password.empty() || entry.packed.empty()) return;
  entry.hasSalt = true;
  FillSalt(entry.salt);
  entry.flags |= Encrypted;
  entry.packed.resize((entry.packed.size() + 15) & ~static_cast<size_t>(15), 0);
  AesCbcEncryptor encryptor;
  encryptor.SetPassword(password.c_str(), entry.salt, false);
  encryptor.EncryptBlocks(entry.packed.data(), entry.packed.size());
}

void SetSizes(PackEntry& entry) {
  if (entry.packed.size() > 0xFFFFFFFFu || static_cast<uint64_t>(entry.unpackedSize) > 0xFFFFFFFFu) {
    entry.largeSizes = true;
  }
}

class Packer {
 public:
  Packer(const PackOptions& options, PackResult& result)
      : options_(options), result_(result), hostSystem_(PackingHostSystem()) {
    if (options.level > 0) encoder_ = std::make_unique<LzEncoder>(options.level, true, options.ppm, options.threads);
  }

  int Run(const std::string& archivePath, const InputList& list);

 private:
  struct Waiting {
    PackEntry entry;
    bool needsStream;  // its packed bytes come from the solid encoder
  };

  bool AddComment();
  // Reads, packs and queues one input; false when the run is cancelled.
  bool AddInput(const InputEntry& input);
  // What reading a file came to.
  enum class Read { Done, Unreadable, Cancelled, OutputFailed };
  // Reads the opened file piece by piece into the encoder (whose stream the entry joins) or, with stored set,
  // into entry.packed; sets the entry's size and CRC to those of the bytes read.
  Read Stream(const InputEntry& input, PackEntry& entry, bool stored);
  // A non-solid entry whose packed stream came out no smaller than the file: the file is read again and stored.
  Read StoreInstead(const InputEntry& input, PackEntry& entry);
  // A large file packed alone (not solid): written to the archive as it is packed or stored (or, when it does
  // not shrink, stored after all), the headers completed as it goes; the entry is then written already.
  Read WriteAsPacked(const InputEntry& input, PackEntry& entry);
  // The header, then the file's bytes compressed (or stored) as read.
  Read WriteFromStart(const InputEntry& input, PackEntry& entry, bool stored);
  // Writes the packed bytes gathered in passing_, encrypted when a password is given: whole cipher blocks only,
  // unless last, when the rest is padded with zeros. False when a volume could not be created.
  bool PassOn(bool last);
  // Reports a file that changed size while it was read (it is packed as read).
  void NoteChange(const InputEntry& input, const PackEntry& entry);
  // Writes the queued entries whose packed bytes are ready.
  bool WriteReady();
  bool Report();

  const PackOptions& options_;
  PackResult& result_;
  uint8_t hostSystem_;
  std::unique_ptr<LzEncoder> encoder_;
  InputReader reader_;
  VolumeOutput output_;
  std::deque<Waiting> queue_;
  bool solidStarted_ = false;
  // While an entry is written as it is packed: its bytes not written yet, the encryption, and how many bytes
  // of packed data (before encryption) and of output went out.
  bool writingAsPacked_ = false;
  std::vector<uint8_t> passing_;
  AesCbcEncryptor passEncryptor_;
  uint64_t packedPassed_ = 0;
  uint64_t bytesPassed_ = 0;
};

bool Packer::Report() {
  return options_.progress == nullptr || options_.progress(result_.bytesIn, output_.BytesWritten());
}

bool Packer::AddComment() {
  if (options_.comment.empty()) return true;
  PackEntry entry;
  entry.blockType = SubBlock;
  entry.name = "CMT";
  entry.attributes = 0;
  entry.hostSystem = hostSystem_;
  entry.unpackVersion = kUnpackVersion;
  entry.rawPacked = true;
  entry.crcGiven = true;
  const auto* text = reinterpret_cast<const uint8_t*>(options_.comment.data());
  entry.dataCrc = Crc32Of(text, options_.comment.size());
  entry.unpackedSize = static_cast<int64_t>(options_.comment.size());
  if (options_.level > 0) {
    entry.packed = PackLz(text, options_.comment.size(), std::min(options_.level, 5), true, options_.ppm);
  }
  if (options_.level > 0 && entry.packed.size() < options_.comment.size()) {
    entry.method = static_cast<uint8_t>('0' + options_.level);
  } else {
    entry.packed.assign(text, text + options_.comment.size());
  }
  // With encrypted headers the comment is hidden too; otherwise it stays readable before a password is given.
  if (options_.encryptHeaders) Encrypt(entry, options_.password);
  SetSizes(entry);
  return output_.Add(entry);
}

Packer::Read Packer::Stream(const InputEntry& input, PackEntry& entry, bool stored) {
  const uint8_t* piece = nullptr;
  size_t size = 0;
  bool started = false;
  for (;;) {
    if (!reader_.Next(piece, size)) {
      if (!started || stored || !options_.solid) return Read::Unreadable;
      // Bytes already in the solid stream cannot be taken back: the entry keeps what was read.
      fprintf(stderr, "quz: read error in %s; only its first %llu bytes are packed\n",
              ShownNameOf(input.diskName).c_str(),
              static_cast<unsigned long long>(reader_.BytesRead()));
      result_.skipped++;
      break;
    }
    if (size == 0) break;
    if (stored && writingAsPacked_) {
      passing_.insert(passing_.end(), piece, piece + size);
      if (!PassOn(false)) return Read::OutputFailed;
    } else if (stored) {
      // A stored entry takes at most the file's length at opening: room for that at once, as growing by
      // doubling would hold the old copy beside a new one of twice its size.
      if (!started) entry.packed.reserve(static_cast<size_t>(reader_.Length()));
      entry.packed.insert(entry.packed.end(), piece, piece + size);
    } else {
      if (!started) {
        if (!options_.solid) encoder_->Reset();
        if (!writingAsPacked_) encoder_->ExpectEntry(reader_.Length());
      }
      encoder_->AddData(piece, size);
      if (writingAsPacked_) {
        encoder_->TakeWritten(passing_);
        if (!PassOn(false)) return Read::OutputFailed;
      }
    }
    started = true;
    result_.bytesIn += size;
    if (!Report()) return Read::Cancelled;
  }
  if (started && !stored) encoder_->EndEntry();
  entry.dataCrc = reader_.Crc();
  entry.unpackedSize = static_cast<int64_t>(reader_.BytesRead());
  if (reader_.Changed()) NoteChange(input, entry);
  return Read::Done;
}

void Packer::NoteChange(const InputEntry& input, const PackEntry& entry) {
  fprintf(stderr,
          "quz: %s changed size while it was read (%llu bytes when opened, %llu at the end); packed as read: "
          "%lld bytes\n",
          ShownNameOf(input.diskName).c_str(), static_cast<unsigned long long>(reader_.Length()),
          static_cast<unsigned long long>(reader_.LengthAtEnd()), static_cast<long long>(entry.unpackedSize));
  result_.changed++;
}

Packer::Read Packer::StoreInstead(const InputEntry& input, PackEntry& entry) {
  // The packed stream goes first, so that the two copies are never held at once.
  std::vector<uint8_t>().swap(entry.packed);
  entry.method = '0';
  result_.bytesIn -= static_cast<uint64_t>(entry.unpackedSize);
  if (!reader_.Open(input.diskName)) return Read::Unreadable;
  return Stream(input, entry, true);
}

bool Packer::AddInput(const InputEntry& input) {
  PackEntry entry = HeaderOf(input, hostSystem_);
  if (input.isFolder) {
    result_.folders++;
    queue_.push_back({std::move(entry), false});
    return WriteReady() && Report();
  }
  if (input.isLink) {
    char text[1024];
    if (!ReadLinkText(input.diskName.c_str(), text, sizeof text)) {
      fprintf(stderr, "quz: cannot read the link %s; skipped\n", ShownNameOf(input.diskName).c_str());
      result_.skipped++;
      return true;
    }
    // Links are stored: the target's name as it is.
    entry.packed.assign(text, text + strlen(text));
    entry.dataCrc = Crc32Of(entry.packed.data(), entry.packed.size());
    entry.unpackedSize = static_cast<int64_t>(entry.packed.size());
    result_.bytesIn += entry.packed.size();
    result_.files++;
    queue_.push_back({std::move(entry), false});
    return WriteReady() && Report();
  }
  // Empty files and everything at level 0 are stored; the rest is compressed as it is read.
  const uint64_t bytesBefore = result_.bytesIn;
  const bool compress = options_.level > 0;
  const bool opened = reader_.Open(input.diskName);
  const bool writeAsPacked = opened && !options_.solid && queue_.empty() && reader_.Length() > 0 &&
                             reader_.Length() >= options_.writeAsPackedFrom;
  if (writeAsPacked) {
    const Read read = WriteAsPacked(input, entry);
    if (read == Read::Cancelled || read == Read::OutputFailed) return false;
    if (read == Read::Done) {
      result_.files++;
      return Report();
    }
    fprintf(stderr, "quz: cannot read %s; skipped\n", ShownNameOf(input.diskName).c_str());
    result_.skipped++;
    result_.bytesIn = bytesBefore;
    return true;
  }
  Read read = opened ? Stream(input, entry, !compress) : Read::Unreadable;
  bool needsStream = false;
  if (read == Read::Done && compress && entry.unpackedSize > 0) {
    entry.method = static_cast<uint8_t>('0' + options_.level);
    if (options_.solid) {
      if (solidStarted_) entry.flags |= SolidEntry;
      solidStarted_ = true;
      needsStream = true;
    } else {
      encoder_->Flush();
      entry.packed = std::move(encoder_->finished.front());
      encoder_->finished.clear();
      // Data that does not shrink is stored.
      if (entry.packed.size() >= static_cast<uint64_t>(entry.unpackedSize)) read = StoreInstead(input, entry);
    }
  }
  if (read == Read::Cancelled) return false;
  if (read == Read::Unreadable) {
    fprintf(stderr, "quz: cannot read %s; skipped\n", ShownNameOf(input.diskName).c_str());
    result_.skipped++;
    result_.bytesIn = bytesBefore;
    return true;
  }
  result_.files++;
  queue_.push_back({std::move(entry), needsStream});
  return WriteReady() && Report();
}

Packer::Read Packer::WriteAsPacked(const InputEntry& input, PackEntry& entry) {
  // The header's length is fixed when it is first written: sizes get 64 bits where the packed stream (at most a
  // few bytes a block more than the file) or the file may pass 4 GiB.
  const uint64_t length = reader_.Length();
  entry.largeSizes = length + length / 64 + 4096 > 0xFFFFFFFFu;
  if (!options_.password.empty()) {
    entry.hasSalt = true;
    FillSalt(entry.salt);
    entry.flags |= Encrypted;
  }
  const bool compress = options_.level > 0;
  Read read = WriteFromStart(input, entry, !compress);
  if (read == Read::Done && compress && packedPassed_ >= static_cast<uint64_t>(entry.unpackedSize)) {
    // Data that does not shrink is stored: the packed bytes written are taken back and the file read again.
    output_.DropWritten();
    result_.bytesIn -= static_cast<uint64_t>(entry.unpackedSize);
    read = reader_.Open(input.diskName) ? WriteFromStart(input, entry, true) : Read::Unreadable;
  }
  if (read == Read::Unreadable) output_.DropWritten();
  if (read == Read::Done) output_.EndWritten(entry);
  return read;
}

Packer::Read Packer::WriteFromStart(const InputEntry& input, PackEntry& entry, bool stored) {
  entry.method = static_cast<uint8_t>(stored ? '0' : '0' + options_.level);
  // Parts that end in earlier volumes are written with the length at opening, then again with the size read.
  entry.unpackedSize = static_cast<int64_t>(reader_.Length());
  if (!output_.BeginWritten(entry)) return Read::OutputFailed;
  if (entry.hasSalt) passEncryptor_.SetPassword(options_.password.c_str(), entry.salt, false);
  passing_.clear();
  packedPassed_ = 0;
  bytesPassed_ = 0;
  writingAsPacked_ = true;
  const Read read = Stream(input, entry, stored);
  writingAsPacked_ = false;
  if (read != Read::Done) return read;
  if (!stored && entry.unpackedSize > 0) {
    encoder_->Flush();
    for (const std::vector<uint8_t>& rest : encoder_->finished) {
      passing_.insert(passing_.end(), rest.begin(), rest.end());
    }
    encoder_->finished.clear();
  }
  return PassOn(true) ? read : Read::OutputFailed;
}

bool Packer::PassOn(bool last) {
  if (last) packedPassed_ = bytesPassed_ + passing_.size();
  size_t whole = passing_.size();
  if (!options_.password.empty()) {
    // The cipher chains across calls: whole blocks go out, the rest waits for more (at the end, for padding).
    if (last) passing_.resize((passing_.size() + 15) & ~static_cast<size_t>(15), 0);
    whole = passing_.size() & ~static_cast<size_t>(15);
    passEncryptor_.EncryptBlocks(passing_.data(), whole);
  }
  const bool written = output_.WritePacked(passing_.data(), whole);
  bytesPassed_ += whole;
  passing_.erase(passing_.begin(), passing_.begin() + static_cast<std::ptrdiff_t>(whole));
  return written;
}

bool Packer::WriteReady() {
  while (!queue_.empty()) {
    Waiting& first = queue_.front();
    if (first.needsStream) {
      if (encoder_->finished.empty()) return true;
      first.entry.packed = std::move(encoder_->finished.front());
      encoder_->finished.erase(encoder_->finished.begin());
    }
    Encrypt(first.entry, options_.password);
    SetSizes(first.entry);
    if (!output_.Add(first.entry)) return false;
    queue_.pop_front();
  }
  return true;
}

int Packer::Run(const std::string& archivePath, const InputList& list) {
  ReportInputProblems(list);
  result_.skipped += list.problems.size();
  if (list.entries.empty() && options_.source == nullptr) {
    fprintf(stderr, "quz: nothing to pack\n");
    return 2;
  }
  VolumeSettings settings;
  settings.volumeSize = options_.volumeSize;
  settings.oldNames = options_.oldVolumeNames;
  settings.overwrite = options_.overwrite;
  if (options_.solid) settings.archive.flags |= SolidArchive;
  if (options_.encryptHeaders && !options_.password.empty()) {
    settings.archive.flags |= EncryptedHeaders;
    settings.archive.headerPassword = options_.password;
  }
  if (!output_.Begin(archivePath, settings)) return 2;
  bool going = AddComment() && (options_.source == nullptr || options_.source->CopyKept(output_, result_));
  for (size_t i = 0; going && i < list.entries.size(); i++) going = AddInput(list.entries[i]);
  if (going && encoder_ != nullptr) {
    encoder_->Flush();
    going = WriteReady();
  }
  if (!going) {
    output_.Abandon();
    return 255;
  }
  if (!output_.Finish()) return 5;
  result_.bytesOut = output_.BytesWritten();
  result_.archivePaths = output_.paths;
  return result_.skipped > 0 || result_.changed > 0 ? 1 : 0;
}

}  // namespace

int PackArchive(const std::string& archivePath, const std::vector<InputArgument>& inputs, const PackOptions& options,
                PackResult& result) {
  InputList list = GatherInputs(inputs, options.exclusions, PackingHostSystem());
  // The archive, or the volumes an earlier run left, may be among the inputs when they are to be replaced.
  std::vector<std::string> written = options.leaveOut;
  VolumeSettings volumes;
  volumes.volumeSize = options.volumeSize;
  volumes.oldNames = options.oldVolumeNames;
  for (int index = 0; index < 100000; index++) {
    const std::string volume = VolumeOutput::VolumePath(archivePath, index, volumes);
    // A temporary file a killed run left is written over, never packed.
    written.push_back(VolumeOutput::TemporaryPath(volume));
    written.push_back(volume);
    if (volumes.volumeSize == 0 || !PathExists(volume)) break;
  }
  LeaveOutFiles(list, written);
  return PackInputList(archivePath, list, options, result);
}

int PackInputList(const std::string& archivePath, const InputList& list, const PackOptions& options,
                  PackResult& result) {
  Packer packer(options, result);
  return packer.Run(archivePath, list);
}
