#include "extract/output_files.h"

#include <string.h>

#include "archive/archive_reader.h"
#include "platform/charset.h"
#include "platform/disk_file.h"
#include "platform/error_reporter.h"
#include "platform/file_security.h"
#include "platform/folder_scan.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/short_name.h"
#include "platform/times.h"
#include "platform/ui_calls.h"

namespace {

const WideChar* WideOrNull(const WideChar* wideName) {
  return (wideName != nullptr && wideName[0] != 0) ? wideName : nullptr;
}

bool IsLink(const char* name, const WideChar* wideName) {
  const uint32_t attributes = ReadAttributes(name, wideName);
  return attributes != kNoAttributes && (attributes & AttrLink) != 0;
}

// A real folder (not a link to one) that stands where a file goes is never replaced: that would take the whole
// tree below it.
bool IsRealFolder(const char* name, const WideChar* wideName) {
  const uint32_t attributes = ReadAttributes(name, wideName);
  return attributes != kNoAttributes && IsFolderAttr(attributes) && (attributes & AttrLink) == 0;
}

// A rename answer without a folder part names a file beside the one it replaces.
void ApplyRename(char* name, const char* newName) {
  if (NamePartOf(newName) != newName) {
    CopyBounded(name, newName, kPathSize);
    return;
  }
  char* namePart = NamePartOf(name);
  CopyBounded(namePart, newName, kPathSize - static_cast<size_t>(namePart - name));
}

void ApplySecurity(ArchiveReader& reader, const char* name, const WideChar* wideName) {
  if (!WideCallsAvailable()) return;
  GrowArray<uint8_t> descriptor;
  if (!reader.UnpackSubBlock(&descriptor, nullptr)) return;
  if (!SetSecurityFromBytes(name, wideName, descriptor.Data(), descriptor.Size())) {
    LogError(LoadText(MsgSecurityRefused), name);
    errorReporter.MergeCode(ExitCode::Warning);
  }
}

void WriteStream(ArchiveReader& reader, const char* name, const WideChar* wideName) {
  if (!WideCallsAvailable()) return;
  WideChar host[kPathSize];
  if (WideOrNull(wideName) != nullptr) {
    WideCopyBounded(host, wideName, kPathSize);
  } else if (!AnsiToWide(name, host, kPathSize)) {
    return;
  }
  // A one-letter host name followed by ":stream" would be read as a drive.
  WideChar path[kPathSize];
  path[0] = 0;
  if (WideLength(host) == 1) {
    const WideChar dotSlash[] = {'.', '\\', 0};
    WideCopyBounded(path, dotSlash, kPathSize);
  }
  const size_t hostLength = WideLength(host);
  if (WideLength(path) + hostLength >= kPathSize) return;
  WideAppend(path, host);

  const GrowArray<uint8_t>& streamBytes = reader.subHead.subBlockData;
  const size_t streamUnits = streamBytes.Size() / 2;
  const size_t pathLength = WideLength(path);
  // The stream name and its terminator must fit in the path buffer.
  if (pathLength + streamUnits >= kPathSize) {
    errorReporter.MergeCode(ExitCode::BadData);
    return;
  }
  WideChar* streamPart = path + pathLength;
  BytesToWide(streamBytes.Data(), streamPart, streamUnits);
  streamPart[streamUnits] = 0;
  if (streamPart[0] != ':') {
    errorReporter.MergeCode(ExitCode::BadData);
    return;
  }
  SafeRelativePath(streamPart + 1, streamPart + 1);

  ScanEntry found;
  const bool hostFound = LookUpEntry(name, WideOrNull(wideName), found);
  if (hostFound && (found.attributes & AttrReadOnly) != 0) {
    WriteAttributes(name, WideOrNull(wideName), found.attributes & ~AttrReadOnly);
  }

  char narrowPath[kPathSize];
  if (!WideToAnsi(path, narrowPath, sizeof narrowPath)) narrowPath[0] = 0;
  DiskFile stream;
  if (stream.CreateOrReport(narrowPath, path)) {
    if (reader.UnpackSubBlock(nullptr, &stream)) stream.Close();
  }

  if (hostFound) {
    // Writing the stream changed the host's times; they are put back as they were.
    DiskFile hostFile;
    if (hostFile.Open(name, WideOrNull(wideName), true, true)) {
      hostFile.SetTimes(&found.modificationTime, &found.creationTime, &found.accessTime);
    }
    WriteAttributes(name, WideOrNull(wideName), found.attributes);
  }
}

}  // namespace

bool CreateOutput(ExtractOptions& options, DiskFile* file, char* name, uint32_t dosTime, int64_t size,
                  bool& rejected, int overwriteMode, WideChar* wideName) {
  rejected = false;
  bool shortNameTested = false;
  bool replacing = false;
  while (EntryExists(name, WideOrNull(wideName))) {
    if (file != nullptr && IsRealFolder(name, WideOrNull(wideName))) return false;
    if (!shortNameTested) {
      shortNameTested = true;
      if (FreeShortName(name, WideOrNull(wideName))) continue;
    }
    if (overwriteMode == 1) {
      replacing = true;
      break;
    }
    char newName[kPathSize];
    CopyBounded(newName, name, sizeof newName);
    // A front end that cannot ask leaves the answer alone: the existing file is then kept.
    char answer = 'N';
    AskReplace(&answer, newName, size, dosTime);
    if (answer == 'Y') {
      replacing = true;
      break;
    }
    if (answer == 'N') {
      rejected = true;
      return false;
    }
    if (answer == 'A') {
      options.overwriteMode = 1;
      replacing = true;
      break;
    }
    if (answer == 'R') {
      ApplyRename(name, newName);
      if (wideName != nullptr) wideName[0] = 0;
      continue;
    }
    if (answer == 'C') errorReporter.Stop(ExitCode::Cancelled);
  }

  const WideChar* wide = WideOrNull(wideName);
  // A link in the way is replaced itself; what it points at is never written.
  if (replacing && IsLink(name, wide)) DeleteEntry(name, wide);

  if (file != nullptr && file->Create(name, wide)) return true;
  ClearAttributes(name, wide);
  CreateFolderChain(name, wide, true);
  if (file != nullptr) return file->Create(name, wide);
  return DeleteEntry(name, wide);
}

void ApplySubBlock(ExtractOptions& options, ArchiveReader& reader, const char* name, const WideChar* wideName) {
  const char* subBlockName = reader.subHead.name;
  if (options.restoreSecurity && strcmp(subBlockName, "ACL") == 0) {
    ApplySecurity(reader, name, wideName);
  } else if (strcmp(subBlockName, "STM") == 0) {
    WriteStream(reader, name, wideName);
  }
}
