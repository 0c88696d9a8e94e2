// The times of the folders an extraction creates from folder entries, set once the run has written everything
// else: each file written into a folder changes that folder's modification time, and folder entries usually
// come before the files inside them.
#pragma once

#include <stddef.h>

#include "platform/grow_array.h"
#include "platform/times.h"

class PendingFolderTimes {
 public:
  // A folder entry's times (each may be null: not restored), to be set by Apply.
  void Remember(const char* name, const TimeStamp* modification, const TimeStamp* creation, const TimeStamp* access);
  // Sets the remembered times on the folders that are still folders (not replaced by a file or a link since),
  // and forgets them.
  void Apply();

 private:
  // The containers of the standard library would pull its exception support into the modules.
  struct Folder {
    size_t nameOffset;   // into names_, terminated
    TimeStamp times[3];  // modification, creation, access; year 0: not restored
  };
  GrowArray<Folder> folders_;
  GrowArray<char> names_;
};
