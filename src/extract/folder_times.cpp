#include "extract/folder_times.h"

namespace {

const TimeStamp* IfSet(const TimeStamp& time) { return time.IsSet() ? &time : nullptr; }

}  // namespace

void PendingFolderTimes::Remember(const char* name, const TimeStamp* modification, const TimeStamp* creation,
                                  const TimeStamp* access) {
  if (modification == nullptr && creation == nullptr && access == nullptr) return;
  Folder folder;
  folder.name = name;
  const TimeStamp* given[3] = {modification, creation, access};
  for (int i = 0; i < 3; i++) {
    if (given[i] != nullptr) folder.times[i] = *given[i];
  }
  folders_.push_back(folder);
}

void PendingFolderTimes::Apply() {
  for (const Folder& folder : folders_) {
    const uint32_t attributes = ReadAttributes(folder.name.c_str(), nullptr);
    if (attributes == kNoAttributes || !IsFolderAttr(attributes) || (attributes & AttrLink) != 0) continue;
    SetFolderTimes(folder.name.c_str(), IfSet(folder.times[0]), IfSet(folder.times[1]), IfSet(folder.times[2]));
  }
  folders_.clear();
}
