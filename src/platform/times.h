// Times, attributes and folders: the program's local-time record and the name-based file-system operations that
// are not reads or writes. Every name-based call takes an 8-bit and a wide name; the wide one is used when the
// system has the wide calls and the wide name is not empty (see WideCallsAvailable in charset.h).
// None of these report through ErrorReporter, and none resets the system's last error.
#pragma once

#include <stdint.h>

#include "platform/wide_char.h"

// A local date and time in fields. Year 0 marks the record as unset (no time).
struct TimeStamp {
  int32_t year = 0;
  int32_t month = 0;      // 1 to 12
  int32_t day = 0;        // 1 to 31
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
  int32_t remainder = 0;  // below one second, in 100-ns units (below 10^7)
  int32_t weekday = 0;    // 0 = Sunday; filled only by SetFromFileTime
  int32_t dayOfYear = 0;  // 0 = 1 January; filled only by SetFromFileTime

  bool IsSet() const { return year != 0; }
};

// System file times are UTC in 100-ns units since 1601-01-01 on every system.
using FileTime = uint64_t;

void SetFromFileTime(TimeStamp& time, FileTime fileTime);
// 0 when the fields do not name a valid local time.
FileTime ToFileTime(const TimeStamp& time);
// The three times in the order the system calls take them (creation, access, modification): each used[i] points
// at times[i], or is null where the record is not given or names no moment, so that the time is left as it is
// rather than set to 1601.
void ToFileTimes(const TimeStamp* modification, const TimeStamp* creation, const TimeStamp* access,
                 FileTime times[3], const FileTime* used[3]);
// ToFileTime, and 0 for an unset record, so that any set time is newer than an unset one.
uint64_t ToFileTime64(const TimeStamp& time);
// Year to second and the remainder all equal.
bool IsEqual(const TimeStamp& a, const TimeStamp& b);
bool IsNewer(const TimeStamp& a, const TimeStamp& b);
bool IsNewerOrEqual(const TimeStamp& a, const TimeStamp& b);
uint32_t DosTimeOf(const TimeStamp& time);
// Fills year to second and clears the remainder; weekday and day of year are left alone.
void SetFromDosTime(TimeStamp& time, uint32_t dosTime);
bool IsLeapYear(int32_t year);

// Attribute bits as the archive and the Windows system hold them.
constexpr uint32_t AttrReadOnly = 0x01;
constexpr uint32_t AttrHidden = 0x02;
constexpr uint32_t AttrSystem = 0x04;
constexpr uint32_t AttrFolder = 0x10;
constexpr uint32_t AttrArchive = 0x20;
constexpr uint32_t AttrLink = 0x400;  // a reparse point; on POSIX a symbolic link, never entered
constexpr uint32_t kNoAttributes = 0xFFFFFFFF;  // the entry does not exist or cannot be queried

// kNoAttributes when nothing of that name can be queried.
uint32_t ReadAttributes(const char* name, const WideChar* wideName);
bool WriteAttributes(const char* name, const WideChar* wideName, uint32_t attributes);
bool ClearAttributes(const char* name, const WideChar* wideName);
// Sets the permission bits (0777 only, less those the umask clears) of an entry packed on a Unix host. On Windows
// it does nothing and succeeds.
bool WriteUnixMode(const char* name, const WideChar* wideName, uint32_t mode);
bool EntryExists(const char* name, const WideChar* wideName);
bool IsFolderAttr(uint32_t attributes);
// Deletes a file (not a folder).
bool DeleteEntry(const char* name, const WideChar* wideName);

enum CreateFolderResult : int { FolderCreated = 0, FolderFailed = 1, FolderParentMissing = 2 };
// A folder that exists already gives FolderFailed.
int CreateFolder(const char* name, const WideChar* wideName, uint32_t attributes);
// Creates every folder along the path (only backslashes separate here); with skipLast the last component names a
// file and is not created. False when any creation attempted failed, which includes folders that existed already.
bool CreateFolderChain(const char* path, const WideChar* widePath, bool skipLast);
// Each time is used when given and set. A read-only folder stays read-only.
void SetFolderTimes(const char* name, const TimeStamp* modification, const TimeStamp* creation,
                    const TimeStamp* access);
