/*
 * Wraps a system file handle together with the file's names, and reports failures through
 * errorReporter unless reportErrors is off. Open and Create enter the object in the openFiles
 * table, and Close takes it out again. CloseAllFiles walks that table to end whatever is still
 * open, deleting files that were created and closing the others. SavedPosition puts a file's
 * position back at the end of a scope.
 */
#include "platform/disk_file.h"

#include <string.h>

#include "platform/charset.h"
#include "platform/error_reporter.h"
#include "platform/os_calls.h"
#include "platform/times.h"

namespace {

constexpr int kOpenFileSlots = 256;
// A stream device may refuse large reads that it would serve in smaller pieces.
constexpr int32_t kStreamReadRetrySize = 20000;

DiskFile* openFiles[kOpenFileSlots];
// Set while CloseAllFiles runs: a failed close then leaves the slot for it to judge.
int closingAll = 0;

void Record(DiskFile* file) {
  for (DiskFile*& slot : openFiles) {
    if (slot == nullptr) {
      slot = file;
      return;
    }
  }
}

// Changes nothing when the file is not in the table, so the destructor can call it after a Close
// that already did.
void Forget(DiskFile* file) {
  for (DiskFile*& slot : openFiles) {
    if (slot == file) slot = nullptr;
  }
}

}  // namespace

DiskFile::DiskFile() = default;

DiskFile::~DiskFile() {
  if (handle != kInvalidHandle) {
    // A created file that is still open here counts as unfinished and is deleted; to keep it, call
    // Close before the object goes away.
    if (created) {
      Delete();
    } else {
      Close();
    }
  }
  // An object that goes away must never be left in the table, whatever its close reported.
  Forget(this);
}

void DiskFile::StoreNames(const char* name, const WideChar* wideName) {
  if (wideName != nullptr) {
    WideCopyBounded(this->wideName, wideName, sizeof this->wideName / sizeof this->wideName[0]);
  } else {
    this->wideName[0] = 0;
  }
  // A non-empty narrow name is stored as given. An empty or null one is derived from the wide name
  // when there is one.
  if (name != nullptr && (name[0] != 0 || wideName == nullptr)) {
    CopyBounded(narrowName, name, sizeof narrowName);
  } else if (wideName != nullptr) {
    // A name that does not fit in the field is left empty rather than cut to another name.
    WideToAnsi(wideName, narrowName, sizeof narrowName);
  } else {
    narrowName[0] = 0;
  }
}

bool DiskFile::Open(const char* name, const WideChar* wideName, bool update, bool shareWriteArg) {
  // The new file is opened before the old one is closed, so a failed open leaves the current
  // handle and names in place.
  const FileHandle opened = OsOpenFile(SystemName(name, wideName), update, shareWriteArg || shareWrite);
  created = false;
  if (opened == kInvalidHandle) return false;
  // A file object reopened without a close keeps one handle, never two.
  if (handle != kInvalidHandle) Close();
  handle = opened;
  // Stored only after the old file's Close, which reports errors under the old name.
  StoreNames(name, wideName);
  Record(this);
  return true;
}

bool DiskFile::OpenOrReport(const char* name, const WideChar* wideName) {
  if (Open(name, wideName)) return true;
  errorReporter.ReportOpenFailure(name != nullptr ? name : narrowName);
  return false;
}

bool DiskFile::Create(const char* name, const WideChar* wideName) {
  if (handle != kInvalidHandle) Close();
  handle = OsCreateFile(SystemName(name, wideName));
  created = true;
  // Stored even when the creation failed, because CreateOrReport takes the name for its message
  // from narrowName.
  StoreNames(name, wideName);
  if (handle == kInvalidHandle) return false;
  Record(this);
  return true;
}

// The handle is not recorded, so CloseAllFiles passes it by, and with deleteAllowed off Delete can
// only close it.
void DiskFile::UseStandardOutput() {
  if (handle != kInvalidHandle) Close();
  handle = OsStandardOutput();
  created = false;
  deleteAllowed = false;
  StoreNames("-", nullptr);
}

bool DiskFile::CreateOrReport(const char* name, const WideChar* wideName) {
  if (Create(name, wideName)) return true;
  errorReporter.MergeCode(ExitCode::CreateFailed);
  errorReporter.ReportCreateFailure(narrowName);
  return false;
}

bool DiskFile::Close() {
  bool closed = true;
  if (handle != kInvalidHandle) {
    closed = OsCloseFile(handle);
    // Once a created file is closed and forgotten, CloseAllFiles no longer finds it and so does
    // not delete it.
    if (closed || closingAll == 0) Forget(this);
    // Cleared even after a failed close, so the same handle is never closed twice.
    handle = kInvalidHandle;
  }
  ++timesClosed;
  if (!closed && reportErrors) errorReporter.ReportCloseError(narrowName);
  return closed;
}

bool DiskFile::Delete() {
  if (handle != kInvalidHandle) Close();
  if (!deleteAllowed) return false;
  return OsDeleteFile(SystemName(narrowName, wideName));
}

// If a stream device refuses 65536 bytes, the retry asks for 20000. Callers must therefore accept
// a count below size without taking it for the end.
int32_t DiskFile::ReadOnce(void* buffer, int32_t size) {
  if (size < 0) return -1;
  const int32_t count = OsReadFile(handle, buffer, size);
  if (count != -1) return count;
  if (size > kStreamReadRetrySize && IsStreamDevice()) return OsReadFile(handle, buffer, kStreamReadRetrySize);
  return -1;
}

int32_t DiskFile::Read(void* buffer, int32_t size) {
  const int32_t count = ReadOnce(buffer, size);
  if (count == -1 && reportErrors) errorReporter.ReportReadError(narrowName);
  return count;
}

// Gives 0 when nothing could be read, the same as for a real zero byte.
uint8_t DiskFile::ReadByte() {
  uint8_t byte = 0;
  Read(&byte, 1);
  return byte;
}

void DiskFile::Write(const void* buffer, int32_t size) {
  if (size <= 0) return;
  for (;;) {
    int32_t written = 0;
    if (OsWriteFile(handle, buffer, size, &written)) return;
    if (!reportErrors) return;
    if (!errorReporter.AskRetryWrite(narrowName)) errorReporter.ReportWriteError(narrowName);
    // The whole buffer is written again, so a part that reached the file is taken back first.
    if (written > 0 && written < size) Seek(Tell() - written, SeekFromStart);
  }
}

bool DiskFile::SeekQuiet(int64_t offset, int origin) {
  if (handle == kInvalidHandle) return true;
  // A negative relative offset is turned into an absolute one: -20 from the end of a 1000-byte
  // file becomes 980 from the start. LengthOf itself seeks with offset 0, so it does not come back
  // into this branch.
  if (offset < 0 && origin != SeekFromStart) {
    const int64_t base = origin == SeekFromCurrent ? Tell() : LengthOf();
    offset += base;
    origin = SeekFromStart;
  }
  int64_t position;
  return OsSeekFile(handle, offset, origin, &position);
}

bool DiskFile::Seek(int64_t offset, int origin) {
  const bool moved = SeekQuiet(offset, origin);
  if (!moved && reportErrors) errorReporter.ReportSeekError(narrowName);
  return moved;
}

int64_t DiskFile::Tell() {
  int64_t position;
  if (OsSeekFile(handle, 0, SeekFromCurrent, &position)) return position;
  if (reportErrors) errorReporter.ReportSeekError(narrowName);
  return -1;
}

int64_t DiskFile::LengthOf() {
  // Its destructor runs after Tell has given the result, so measuring the length leaves the
  // position where it was.
  SavedPosition keep(*this);
  Seek(0, SeekFromEnd);
  return Tell();
}

bool DiskFile::Truncate() { return OsTruncateFile(handle); }

bool DiskFile::SetSize(int64_t length) {
  // Truncate takes no length and cuts at the current position, so the seek must come first.
  // Afterwards the position is the start of the file, not where it was before.
  if (!SeekQuiet(length, SeekFromStart)) return false;
  const bool truncated = Truncate();
  Seek(0, SeekFromStart);
  return truncated;
}

bool DiskFile::SetTimes(const TimeStamp* modification, const TimeStamp* creation, const TimeStamp* access) {
  FileTime times[3];
  const FileTime* used[3];
  ToFileTimes(modification, creation, access, times, used);
  return OsSetFileTimes(handle, used[0], used[1], used[2]);
}

bool DiskFile::SetAttributes(uint32_t attributes) { return WriteAttributes(narrowName, wideName, attributes); }

bool DiskFile::IsStreamDevice() { return OsIsStreamDevice(handle); }

void CloseAllFiles() {
  ++closingAll;
  for (DiskFile*& slot : openFiles) {
    DiskFile* file = slot;
    if (file == nullptr) continue;
    file->reportErrors = false;
    const bool done = file->created ? file->Delete() : file->Close();
    if (done) slot = nullptr;
  }
  --closingAll;
}

SavedPosition::SavedPosition(DiskFile& file)
    : file_(file), position_(file.Tell()), timesClosed_(file.timesClosed) {}

SavedPosition::~SavedPosition() {
  // A changed count means the file was closed meanwhile, and the object may now hold another file
  // to which the saved position does not belong.
  if (file_.timesClosed == timesClosed_) file_.Seek(position_, SeekFromStart);
}
