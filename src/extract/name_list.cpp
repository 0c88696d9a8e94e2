/*
 * Keeps the names back to back in one array and the wide twins in another, with twinOffsets_ tying
 * each twin to its name. Three cursors move together, so a full pass starts with Rewind.
 */
#include "extract/name_list.h"

#include <string.h>

#include "platform/charset.h"

void NameList::Add(const char* name, const WideChar* wideName) {
  const size_t offset = names_.Size();
  names_.Append(name, strlen(name) + 1);
  if (wideName != nullptr && wideName[0] != 0) {
    twinOffsets_.Push(static_cast<int32_t>(offset));
    wideNames_.Append(wideName, WideLength(wideName) + 1);
  }
  ++count_;
}

void NameList::Rewind() { nameCursor_ = wideCursor_ = twinCursor_ = 0; }

bool NameList::Next(const char** name, const WideChar** wideName) {
  if (nameCursor_ >= names_.Size()) return false;
  const char* found = names_.Data() + nameCursor_;
  const WideChar* twin = nullptr;
  // Twins are sparse: after "ab" without a twin and "c" with one, twinOffsets_ holds only 3, and
  // that twin waits until nameCursor_ is 3.
  if (twinCursor_ < twinOffsets_.Size() && static_cast<size_t>(twinOffsets_[twinCursor_]) == nameCursor_) {
    twin = wideNames_.Data() + wideCursor_;
    wideCursor_ += WideLength(twin) + 1;
    ++twinCursor_;
  }
  nameCursor_ += strlen(found) + 1;
  *name = found;
  if (wideName != nullptr) *wideName = twin;
  return true;
}

bool NameList::Next(char* name, int size, WideChar* wideName, int wideSize) {
  const char* found;
  const WideChar* twin;
  if (!Next(&found, &twin)) return false;
  // The cursors are already past the whole name, so a tail cut off here is not returned by the
  // following call.
  if (size > 0) {
    size_t n = strlen(found);
    if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
    memcpy(name, found, n);
    name[n] = 0;
  }
  if (wideName != nullptr && wideSize > 0) {
    size_t n = 0;
    if (twin != nullptr) {
      while (twin[n] != 0 && n < static_cast<size_t>(wideSize - 1)) {
        wideName[n] = twin[n];
        ++n;
      }
    }
    wideName[n] = 0;
  }
  return true;
}
