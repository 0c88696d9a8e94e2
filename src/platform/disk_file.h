// The one file object: a system handle, the file's names, error reports through ErrorReporter, and the table of
// open files that a fatal end closes (deleting outputs that were being created).
#pragma once

#include <stdint.h>

#include "platform/wide_char.h"

struct TimeStamp;

// The system handle of the OS folder, held as a pointer-sized integer; all bits set means closed.
using FileHandle = intptr_t;
constexpr FileHandle kInvalidHandle = -1;

enum SeekOrigin : int { SeekFromStart = 0, SeekFromCurrent = 1, SeekFromEnd = 2 };

class DiskFile {
 public:
  DiskFile();
  virtual ~DiskFile();
  DiskFile(const DiskFile&) = delete;
  DiskFile& operator=(const DiskFile&) = delete;

  bool Open(const char* name, const WideChar* wideName, bool update = false, bool shareWriteArg = false);
  bool OpenOrReport(const char* name, const WideChar* wideName);
  bool Create(const char* name, const WideChar* wideName);
  bool CreateOrReport(const char* name, const WideChar* wideName);
  // Writes go to the process's standard output; Detach must end the use before the object goes away, so that
  // the stream is neither closed nor deleted.
  void UseStandardOutput();
  void Detach() { handle = kInvalidHandle; }
  bool Close();
  bool Delete();
  int32_t Read(void* buffer, int32_t size);
  int32_t ReadOnce(void* buffer, int32_t size);
  uint8_t ReadByte();
  void Write(const void* buffer, int32_t size);
  bool Seek(int64_t offset, int origin);
  bool SeekQuiet(int64_t offset, int origin);
  int64_t Tell();
  int64_t LengthOf();
  bool Truncate();
  bool SetSize(int64_t length);
  bool SetTimes(const TimeStamp* modification, const TimeStamp* creation, const TimeStamp* access);
  bool SetAttributes(uint32_t attributes);
  bool IsStreamDevice();
  bool IsOpen() const { return handle != kInvalidHandle; }

  FileHandle handle = kInvalidHandle;
  bool created = false;
  bool deleteAllowed = true;
  bool reportErrors = true;
  bool shareWrite = false;
  char narrowName[1024] = {};
  WideChar wideName[1024] = {};
  uint32_t timesClosed = 0;

 private:
  void StoreNames(const char* name, const WideChar* wideName);
};

// Closes every recorded file; files that were being created are deleted.
void CloseAllFiles();

// Keeps a file's position for its scope, unless the file was closed in between.
class SavedPosition {
 public:
  explicit SavedPosition(DiskFile& file);
  ~SavedPosition();
  SavedPosition(const SavedPosition&) = delete;
  SavedPosition& operator=(const SavedPosition&) = delete;

 private:
  DiskFile& file_;
  int64_t position_;
  uint32_t timesClosed_;
};
