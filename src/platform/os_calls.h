// The few calls into the operating system that the portable platform code stands on. Implemented once in
// platform/posix/ and once in platform/win32/; nothing outside src/platform includes this header.
#pragma once

#include <stdint.h>

#include "platform/charset.h"
#include "platform/disk_file.h"
#include "platform/folder_scan.h"
#include "platform/system_name.h"
#include "platform/times.h"

// Files. Handles are kInvalidHandle on failure.
FileHandle OsOpenFile(const SystemName& name, bool update, bool shareWrite);
// Creates or empties the file, opened for reading and writing. On POSIX it never writes through a symbolic link.
FileHandle OsCreateFile(const SystemName& name);
bool OsCloseFile(FileHandle handle);
// -1 on failure.
int32_t OsReadFile(FileHandle handle, void* buffer, int32_t size);
// False when the write failed; *written holds how much of the buffer reached the file before that.
bool OsWriteFile(FileHandle handle, const void* buffer, int32_t size, int32_t* written);
// False when the move failed; otherwise *position is the new position.
bool OsSeekFile(FileHandle handle, int64_t offset, int origin, int64_t* position);
bool OsTruncateFile(FileHandle handle);
// Absent times are left as they are.
bool OsSetFileTimes(FileHandle handle, const FileTime* creation, const FileTime* access,
                    const FileTime* modification);
bool OsIsStreamDevice(FileHandle handle);
bool OsDeleteFile(const SystemName& name);
// The process's standard output stream.
FileHandle OsStandardOutput();

// Entries by name.
uint32_t OsReadAttributes(const SystemName& name);
bool OsWriteAttributes(const SystemName& name, uint32_t attributes);
bool OsWriteUnixMode(const SystemName& name, uint32_t mode);
// One of CreateFolderResult.
int OsCreateFolder(const SystemName& name);
// False when the system cannot set the times of a folder at all (the older Windows family).
bool OsFolderTimesSupported();
bool OsSetFolderTimes(const char* name, const FileTime* creation, const FileTime* access,
                      const FileTime* modification);
// False when the system cannot give it or it does not fit in 1024 bytes.
bool OsFullPath(const char* source, char* destination);

// Time: the shift between UTC and local file times (100-ns units since 1601).
bool OsUtcToLocal(FileTime utc, FileTime* local);
bool OsLocalToUtc(FileTime local, FileTime* utc);

// Version and character sets.
void OsQuerySystemVersion(SystemVersion& version);
void OsInitLeadBytes(LeadByteTable& table);
bool OsAnsiToWide(const char* source, WideChar* destination, size_t destinationUnits);
bool OsWideToAnsi(const WideChar* source, char* destination, size_t destinationSize);
void OsAnsiToOem(const char* source, char* destination, size_t destinationSize);
void OsOemToAnsi(const char* source, char* destination, size_t destinationSize);
// Lengths in bytes; the locale comparison ignoring case with string sort.
int OsCompareNoCase(const char* a, size_t lengthA, const char* b, size_t lengthB);
char OsUpperChar(char c);

// Directory search. One found entry, its name in the form of the call used (wide when isWide).
struct OsFoundEntry {
  char name[1024];
  WideChar wideName[1024];
  bool isWide;
  uint64_t size;
  uint32_t attributes;
  FileTime creation;
  FileTime access;
  FileTime modification;
  char shortName[16];
};
// 0 when nothing was found; *error is set unless the reason is that nothing matched.
SearchHandle OsFindFirst(const SystemName& mask, OsFoundEntry& found, bool* error);
// False at the end; *error is set unless the reason is that nothing more matched.
bool OsFindNext(SearchHandle handle, const SystemName& mask, OsFoundEntry& found, bool* error);
void OsFindClose(SearchHandle handle);
