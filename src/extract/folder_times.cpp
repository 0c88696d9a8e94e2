/*
 * Packs the folder names into one character array and keeps each name's offset beside its times,
 * until Apply walks the records in the order remembered, sets the times and empties both arrays.
 */
#include "extract/folder_times.h"

#include <string.h>

namespace {

const TimeStamp* IfSet(const TimeStamp& time) { return time.IsSet() ? &time : nullptr; }

}  // namespace

void PendingFolderTimes::Remember(const char* name, const TimeStamp* modification, const TimeStamp* creation,
                                  const TimeStamp* access) {
  if (modification == nullptr && creation == nullptr && access == nullptr) return;
  // Zeroed times count as not set, so a null argument stays unrestored in Apply.
  Folder folder{};
  // An offset stays right when a later Append moves the array; a pointer would not.
  folder.nameOffset = names_.Size();
  names_.Append(name, strlen(name) + 1);
  const TimeStamp* given[3] = {modification, creation, access};
  for (int i = 0; i < 3; i++) {
    if (given[i] != nullptr) folder.times[i] = *given[i];
  }
  folders_.Push(folder);
}

void PendingFolderTimes::Apply() {
  for (size_t i = 0; i < folders_.Size(); i++) {
    const Folder& folder = folders_[i];
    const char* name = names_.Data() + folder.nameOffset;
    const uint32_t attributes = ReadAttributes(name, nullptr);
    if (attributes == kNoAttributes || !IsFolderAttr(attributes) || (attributes & AttrLink) != 0) continue;
    SetFolderTimes(name, IfSet(folder.times[0]), IfSet(folder.times[1]), IfSet(folder.times[2]));
  }
  folders_.Clear();
  names_.Clear();
}
