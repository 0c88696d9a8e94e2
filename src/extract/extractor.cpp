#include "extract/extractor.h"

#include <new>
#include <string.h>

#include "archive/archive_reader.h"
#include "archive/volumes.h"
#include "extract/folder_times.h"
#include "extract/output_files.h"
#include "platform/charset.h"
#include "platform/disk_file.h"
#include "platform/error_reporter.h"
#include "platform/folder_scan.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/run_state.h"
#include "platform/secure_wipe.h"
#include "platform/symbolic_link.h"
#include "platform/times.h"
#include "platform/ui_calls.h"
#include "unpack/filter_step_budget.h"
#include "unpack/lz_decoder.h"

namespace {

// Entries from a Unix host carry a mode; only its permission bits are restored, and never those of a symbolic
// link, which is first written as a plain file holding the link's text and then, where the system has links,
// made a link.
constexpr uint8_t kUnixHost = 3;
constexpr uint32_t kUnixTypeMask = 0170000;
constexpr uint32_t kUnixLinkType = 0120000;
constexpr uint32_t kUnixPermissions = 0777;
// A folder always stays open to its owner, so that the entries that follow can be written into it.
constexpr uint32_t kOwnerFolderAccess = 0700;

bool IsLinkAttr(uint32_t attributes) { return attributes != kNoAttributes && (attributes & AttrLink) != 0; }

// True when the name is empty or a component of it is "." or "..": such a name would land on the destination
// itself or on a folder above a component. No valid entry has one once its name has been made safe.
bool HasDotComponent(const char* name) {
  if (name[0] == 0) return true;
  const char* start = name;
  for (const char* p = name;; p = NextChar(p)) {
    if (*p == 0 || IsPathSeparator(static_cast<uint8_t>(*p))) {
      const size_t length = static_cast<size_t>(p - start);
      if ((length == 1 && start[0] == '.') || (length == 2 && start[0] == '.' && start[1] == '.')) return true;
      if (*p == 0) return false;
      start = p + 1;
    }
  }
}

// True when a folder between the destination and the entry's own name is a symbolic link (or another kind of
// reparse point): writing below it would land outside the destination.
bool PathCrossesLink(const char* outputName, size_t relativeStart) {
  char prefix[kPathSize];
  for (size_t i = relativeStart; outputName[i] != 0; ++i) {
    if (!IsPathSeparator(static_cast<uint8_t>(outputName[i])) || i == relativeStart) continue;
    memcpy(prefix, outputName, i);
    prefix[i] = 0;
    if (IsLinkAttr(ReadAttributes(prefix, nullptr))) return true;
  }
  return false;
}

const TimeStamp* TimeIfWanted(const TimeStamp& time, int mode) {
  return (mode != 0 && time.IsSet()) ? &time : nullptr;
}

// After an entry's data has gone through the pipe: false, with the reason reported and merged, when the data is
// not the entry's. The CRC covers only the bytes that came out, so an entry whose data ends early (a stored
// entry that holds fewer bytes than its size, a stream cut short) is caught by its count.
bool EntryDataWhole(const EntryHead& entry, const PackedDataPipe& pipe, const char* entryName,
                    uint32_t& encryptedFailures) {
  if (~pipe.outputCrc != entry.dataCrc) {
    if (pipe.volumeAbsent) {
      // The data is not damaged, it is missing: the absent volume was named, and the file is not kept.
      LogError("%s is incomplete: its next volume is missing", entryName);
      errorReporter.MergeCode(ExitCode::Warning);
      return false;
    }
    const bool encrypted = entry.HasFlag(Encrypted);
    LogError(LoadText(encrypted ? MsgCrcFailedEncrypted : MsgCrcFailed), entryName);
    if (encrypted) ++encryptedFailures;
    errorReporter.MergeCode(ExitCode::BadData);
    return false;
  }
  if (entry.unpackedSize != kUnknownUnpackedSize && pipe.bytesWritten < static_cast<uint64_t>(entry.unpackedSize)) {
    LogError(LoadText(MsgEntryShort), entryName);
    errorReporter.MergeCode(ExitCode::BadData);
    return false;
  }
  return true;
}

}  // namespace

Extractor::Extractor() {
  decoder = new (std::nothrow) LzDecoder(&pipe);
  if (decoder == nullptr) errorReporter.ReportNoMemory();
  decoder->AllocateWindow();
}

Extractor::~Extractor() {
  delete decoder;
  SecureWipe(password, sizeof password);
}

void Extractor::ExtractAll(ExtractOptions& options) {
  passwordCancelled = false;
  pipe.commandLetter = options.commandLetter;
  options.archiveNames.Rewind();
  while (options.archiveNames.Next(archiveName, kPathSize, archiveNameW, kPathSize)) {
    char savedPassword[sizeof options.password];
    memcpy(savedPassword, options.password, sizeof savedPassword);
    ExtractOneArchive(options);
    folderTimes.Apply();
    memcpy(options.password, savedPassword, sizeof savedPassword);
    SecureWipe(savedPassword, sizeof savedPassword);
  }
  // A run cancelled at a question has extracted nothing by the user's choice: it ends as cancelled.
  if (entryCount == 0 && options.commandLetter != 'I' && runState.stopRequest == 0) {
    if (!passwordCancelled) LogError("%s", LoadText(MsgNothingExtracted));
    errorReporter.MergeCode(ExitCode::Warning);
  }
}

void Extractor::ExtractOneArchive(ExtractOptions& options) {
  ArchiveReader reader(&options);
  // Archives are opened by their 8-bit name, so that the names of further volumes derive from it.
  if (!reader.OpenOrReport(archiveName, nullptr)) {
    errorReporter.MergeCode(ExitCode::OpenFailed);
    return;
  }
  if (!reader.Identify(true)) {
    // Said in words: an empty or foreign file must not end as a run that merely found nothing to extract.
    LogError("%s", LoadText(MsgNotAnArchive));
    errorReporter.MergeCode(ExitCode::Warning);
    return;
  }
  if (!reader.IsOpen()) return;

  pipe.volumeLength = reader.LengthOf();
  matchedCount = 0;
  filterStepBudget.Restart();
  if (options.password[0] != 0) CopyBounded(password, options.password, sizeof password);
  pipe.continuesInNextVolume = false;
  previousExtracted = false;
  sealSeen = false;
  allMatchesExact = true;

  for (;;) {
    const int headerSize = reader.ReadBlock();
    if (!ExtractEntry(options, reader, headerSize)) break;
  }
}

// What ExtractEntry learns of one file entry on its way through the steps.
struct Extractor::EntryState {
  char name[kPathSize];      // the safe relative name, 8-bit
  WideChar nameW[kPathSize];  // its Unicode twin, empty without one
  bool selected = false;     // a pattern matched
  bool skip = false;         // not selected, but decoded all the same to keep a solid stream whole
  bool extract = false;      // its data goes through the decoder
  bool testMode = false;     // decoded and checked, nothing written
  bool fits = false;         // destination and name fit in a path
  size_t destinationLength = 0;
  bool unixHost = false;
  uint32_t unixMode = 0;  // a Unix entry's mode, taken before its attributes are made plain ones
  const WideChar* wideOutput = nullptr;  // the output's wide name, once it is made

  const WideChar* WideName() const { return nameW[0] != 0 ? nameW : nullptr; }
};

bool Extractor::ExtractEntry(ExtractOptions& options, ArchiveReader& reader, int headerSize) {
  if (headerSize == 0) {
    if (!pipe.continuesInNextVolume || !OpenNextVolume(options, reader)) return false;
  }
  if (reader.lastType != FileBlock) return PassOtherBlock(options, reader);

  EntryHead& entry = reader.fileHead;
  previousExtracted = false;
  if (sealSeen) return false;
  if (matchedCount >= static_cast<uint32_t>(options.patterns.Count()) && allMatchesExact) return false;

  EntryState state;
  ChooseName(options, reader, state);
  if (reader.IsVolumeLabel()) {
    // Its data (normally none) is passed over, so that the next header is read where it starts.
    reader.SkipBlock();
    return true;
  }
  if (entry.HasFlag(OlderVersion)) state.selected = false;
  state.unixHost = entry.hostSystem == kUnixHost;
  state.unixMode = entry.attributes;
  reader.NormalizeAttributes();

  pipe.continuesInNextVolume = entry.HasFlag(ContinuesInNext);
  pipe.volumeAbsent = false;
  reader.Seek(reader.nextBlock - entry.packedSize, SeekFromStart);

  DiskFile output;
  if (!state.selected) state.skip = reader.solid;
  if (state.selected || state.skip) {
    const EntryStep step = ExtractSelected(options, reader, state, output);
    if (step != EntryStep::Finish) return step == EntryStep::Next;
  }

  if (state.selected) ++matchedCount;
  if (pipe.volumeAbsent || !reader.IsOpen()) return false;
  if (!state.extract && !reader.solid) reader.SkipBlock();
  return true;
}

bool Extractor::OpenNextVolume(ExtractOptions& options, ArchiveReader& reader) {
  if (!SwitchVolume(reader, nullptr, options.commandLetter)) {
    errorReporter.MergeCode(ExitCode::Warning);
    return false;
  }
  sealSeen = false;
  return true;
}

bool Extractor::PassOtherBlock(ExtractOptions& options, ArchiveReader& reader) {
  switch (reader.lastType) {
    case SealBlockFirst:
    case SealBlockSecond:
      sealSeen = true;
      break;
    case SubBlock:
      if (strcmp(reader.subHead.name, "AV") == 0) sealSeen = true;
      if (previousExtracted) ApplySubBlock(options, reader, outputName, outputNameW[0] != 0 ? outputNameW : nullptr);
      break;
    case EndArchiveBlock:
      if ((reader.endBlock.blockFlags & MoreVolumes) == 0) return false;
      if (!OpenNextVolume(options, reader)) return false;
      reader.Seek(reader.blockStart, SeekFromStart);
      return true;
    default:
      break;
  }
  reader.SkipBlock();
  return true;
}

void Extractor::ChooseName(ExtractOptions& options, ArchiveReader& reader, EntryState& state) {
  EntryHead& entry = reader.fileHead;
  OemToAnsi(entry.name, entry.name, sizeof entry.name);
  CopyBounded(state.name, entry.name, sizeof state.name);
  state.nameW[0] = 0;

  if (strlen(entry.name) < kPathSize && WideLength(entry.nameW) < kPathSize) {
    options.patterns.Rewind();
    const char* pattern;
    while (options.patterns.Next(&pattern, nullptr)) {
      if (NameMatches(pattern, entry.name, UnderFolderIfWild)) {
        state.selected = true;
        if (CompareNoCase(pattern, entry.name) != 0) allMatchesExact = false;
        break;
      }
    }
  }

  if (entry.HasFlag(UnicodeName)) {
    SafeRelativePath(entry.nameW, state.nameW);
    char converted[kPathSize];
    if (WideToAnsi(state.nameW, converted, sizeof converted) && NameIsCreatable(converted)) {
      CopyBounded(state.name, converted, sizeof state.name);
    }
  }
  SafeRelativePath(state.name, state.name);
  if (HasDotComponent(state.name)) state.selected = false;
  if (options.withoutPaths) {
    if (reader.IsDirectoryEntry()) state.selected = false;
    memmove(state.name, NamePartOf(state.name), strlen(NamePartOf(state.name)) + 1);
    if (state.nameW[0] != 0) {
      const WideChar* namePart = NamePartOf(state.nameW);
      WideCopyN(state.nameW, namePart, WideLength(namePart) + 1);
    }
  }
}

Extractor::EntryStep Extractor::ExtractSelected(ExtractOptions& options, ArchiveReader& reader, EntryState& state,
                                                DiskFile& output) {
  EntryHead& entry = reader.fileHead;
  if (!FileProgress(state.name, state.skip, state.WideName())) return EntryStep::Stop;

  // Without a password (none given and none to be had from the prompt) every encrypted entry is skipped with a
  // word why, and the entries that are not encrypted are still extracted.
  if (entry.HasFlag(Encrypted) && password[0] == 0 &&
      (passwordCancelled || !AskPassword(1, state.name, password, sizeof password))) {
    passwordCancelled = true;
    password[0] = 0;
    // A cancel given at the question ends the run instead.
    if (runState.stopRequest != 0) return EntryStep::Stop;
    LogErrorAlways(LoadText(MsgNoPasswordSkipped), state.name);
    errorReporter.MergeCode(ExitCode::Warning);
    if (state.selected) ++matchedCount;
    reader.SkipBlock();
    return reader.IsOpen() ? EntryStep::Next : EntryStep::Stop;
  }

  MakeOutputName(options, entry, state);
  state.wideOutput = outputNameW[0] != 0 ? outputNameW : nullptr;
  state.extract = !state.skip && !entry.HasFlag(ContinuedFromPrevious);
  if ((entry.unpackVersion != 29 && entry.unpackVersion != 36) && entry.packingMethod != '0') {
    LogError(LoadText(MsgUnknownMethod), state.name);
    state.extract = false;
    errorReporter.MergeCode(ExitCode::Warning);
  }
  if (state.extract && !options.testMode && !options.toStandardOutput &&
      (!state.fits || PathCrossesLink(outputName, state.destinationLength))) {
    errorReporter.ReportCreateFailure(state.fits ? outputName : state.name);
    errorReporter.MergeCode(ExitCode::CreateFailed);
    state.extract = false;
  }

  if (reader.IsDirectoryEntry()) {
    if (state.extract) {
      ++entryCount;
      if (!options.testMode) CreateFolderEntry(options, entry, state);
    }
    return EntryStep::Next;
  }

  if (state.extract && options.testMode) state.testMode = true;
  if (state.extract && !state.testMode) OpenOutput(options, entry, state, output);
  if (!state.extract && reader.solid) {
    state.skip = true;
    state.testMode = true;
    state.extract = true;
  }
  if (state.extract) {
    const bool whole = DecodeData(options, reader, state, output);
    FinishOutput(options, entry, state, output, whole);
  }
  return EntryStep::Finish;
}

void Extractor::MakeOutputName(const ExtractOptions& options, const EntryHead& entry, EntryState& state) {
  // A name cut short when it was read is never extracted under the shorter name.
  state.destinationLength = strlen(options.destination);
  state.fits = !entry.nameCut && state.destinationLength + strlen(state.name) < kPathSize;
  CopyBounded(outputName, options.destination, sizeof outputName);
  if (state.fits) strcat(outputName, state.name);
  outputNameW[0] = 0;
  // The wide twin serves the wide system calls only; where there are none the 8-bit name is the exact one.
  if (!entry.HasFlag(UnicodeName) || !WideCallsAvailable()) return;
  if (options.destinationW[0] != 0) {
    WideCopyBounded(outputNameW, options.destinationW, kPathSize);
  } else if (!AnsiToWide(options.destination, outputNameW, kPathSize)) {
    outputNameW[0] = 0;
  }
  if (WideLength(outputNameW) + WideLength(state.nameW) < kPathSize) {
    WideAppend(outputNameW, state.nameW);
  } else {
    outputNameW[0] = 0;
  }
}

void Extractor::CreateFolderEntry(ExtractOptions& options, const EntryHead& entry, const EntryState& state) {
  const WideChar* wideOutput = state.wideOutput;
  bool created = CreateFolder(outputName, wideOutput, entry.attributes) == FolderCreated;
  bool exists = false;
  if (!created) {
    exists = EntryExists(outputName, wideOutput);
    const uint32_t found = ReadAttributes(outputName, wideOutput);
    if (exists && (!IsFolderAttr(found) || IsLinkAttr(found))) {
      // A file (or a link) stands where the folder goes; the replace question decides.
      bool rejected = false;
      CreateOutput(options, nullptr, outputName, entry.dosTime, entry.unpackedSize, rejected, options.overwriteMode,
                   outputNameW);
      wideOutput = outputNameW[0] != 0 ? outputNameW : nullptr;
      exists = false;
    }
    CreateFolderChain(outputName, wideOutput, true);
    created = CreateFolder(outputName, wideOutput, entry.attributes) == FolderCreated;
  }
  if (created) {
    previousExtracted = true;
  } else if (exists) {
    WriteAttributes(outputName, wideOutput, entry.attributes);
    previousExtracted = true;
  } else {
    LogError(LoadText(MsgCannotCreateFolder), outputName);
    errorReporter.MergeCode(ExitCode::CreateFailed);
  }
  if (previousExtracted) {
    if (state.unixHost) {
      WriteUnixMode(outputName, wideOutput, (state.unixMode & kUnixPermissions) | kOwnerFolderAccess);
    }
    folderTimes.Remember(outputName, TimeIfWanted(entry.modTime, options.timeModes[0]),
                         TimeIfWanted(entry.createTime, options.timeModes[1]),
                         TimeIfWanted(entry.accessTime, options.timeModes[2]));
  }
}

void Extractor::OpenOutput(ExtractOptions& options, const EntryHead& entry, EntryState& state, DiskFile& output) {
  if (options.toStandardOutput) {
    output.UseStandardOutput();
    return;
  }
  bool rejected = false;
  if (CreateOutput(options, &output, outputName, entry.dosTime, entry.unpackedSize, rejected, options.overwriteMode,
                   outputNameW)) {
    return;
  }
  state.extract = false;
  if (rejected) return;
  errorReporter.ReportCreateFailure(outputName);
  errorReporter.MergeCode(ExitCode::CreateFailed);
  if (NameIsCreatable(outputName)) return;
  // A name the system refuses gets its offending characters replaced, and one more try.
  LogError("%s", LoadText(MsgUnusableName));
  FixNameCharacters(outputName, true);
  CreateFolderChain(outputName, nullptr, true);
  outputNameW[0] = 0;
  if (CreateOutput(options, &output, outputName, entry.dosTime, entry.unpackedSize, rejected, options.overwriteMode,
                   nullptr)) {
    state.extract = true;
  } else {
    errorReporter.ReportCreateFailure(outputName);
  }
}

bool Extractor::DecodeData(ExtractOptions& options, ArchiveReader& reader, const EntryState& state,
                           DiskFile& output) {
  const EntryHead& entry = reader.fileHead;
  if (!state.skip) {
    if (!state.testMode && !options.toStandardOutput && output.IsStreamDevice()) {
      LogError(LoadText(MsgDeviceOutput), outputName);
      errorReporter.ReportWriteError(outputName);
    }
    ++entryCount;
  }

  pipe.partBytesRead = 0;
  pipe.bytesWritten = 0;
  pipe.outputCrc = 0xFFFFFFFFu;
  pipe.partCrc = 0xFFFFFFFFu;
  const bool encrypted = entry.HasFlag(Encrypted);
  pipe.PrepareDecryption(encrypted ? entry.unpackVersion : 0, password, entry.HasFlag(HasSalt) ? entry.salt : nullptr,
                         entry.unpackVersion >= 36);
  pipe.packedLeft = entry.packedSize;
  pipe.Attach(&reader, &output);
  pipe.verifyOnly = state.testMode;
  pipe.noOutputCrc = state.skip;

  // No space is set aside in advance: a file cut short (a cancelled or killed run) must never sit at its full
  // size with a tail of zeros, looking complete.
  output.deleteAllowed = !options.toStandardOutput;

  if (!entry.HasFlag(ContinuedFromPrevious)) {
    if (entry.packingMethod == '0') {
      pipe.CopyStored(entry.unpackedSize);
    } else {
      decoder->targetSize = entry.unpackedSize;
      decoder->Run(entry.unpackVersion, entry.HasFlag(SolidEntry));
    }
  }

  if (reader.IsOpen()) reader.SkipBlock();

  const bool broken = !state.skip && !EntryDataWhole(entry, pipe, state.name, encryptedFailures);
  if (!state.skip && !broken) {
    ++fileCount;
    byteCount = AddSizes(byteCount, static_cast<int64_t>(pipe.bytesWritten));
  }
  return !broken;
}

void Extractor::FinishOutput(const ExtractOptions& options, const EntryHead& entry, const EntryState& state,
                             DiskFile& output, bool whole) {
  if (options.toStandardOutput) {
    output.Detach();
    return;
  }
  if (state.testMode || !whole) return;
  output.SetTimes(TimeIfWanted(entry.modTime, options.timeModes[0]), TimeIfWanted(entry.createTime, options.timeModes[1]),
                  TimeIfWanted(entry.accessTime, options.timeModes[2]));
  output.Close();
  output.SetAttributes(entry.attributes);
  const bool link = (state.unixMode & kUnixTypeMask) == kUnixLinkType;
  if (state.unixHost && !link) WriteUnixMode(outputName, state.wideOutput, state.unixMode & kUnixPermissions);
  if (state.unixHost && link) ReplaceWithSymbolicLink(outputName, TimeIfWanted(entry.modTime, options.timeModes[0]));
  previousExtracted = true;
}
