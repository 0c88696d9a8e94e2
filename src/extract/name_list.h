// A list of 8-bit names, each with an optional wide twin, read back in the order they were added.
#pragma once

#include <stdint.h>

#include "platform/grow_array.h"
#include "platform/wide_char.h"

class NameList {
 public:
  // A twin that is absent or empty is not stored; Next then gives an empty wide name for that string.
  void Add(const char* name, const WideChar* wideName);
  void Rewind();
  // The next string and its twin (null when it has none), or false at the end. The pointers stay valid until
  // the next Add.
  bool Next(const char** name, const WideChar** wideName);
  // The bounded form: at most size - 1 characters (units) are copied and terminated; an absent twin gives "".
  bool Next(char* name, int size, WideChar* wideName, int wideSize);
  int Count() const { return count_; }

 private:
  GrowArray<char> names_;
  GrowArray<WideChar> wideNames_;
  GrowArray<int32_t> twinOffsets_;  // offsets into names_ of the strings that have a twin, in order
  int count_ = 0;
  size_t nameCursor_ = 0;
  size_t wideCursor_ = 0;
  size_t twinCursor_ = 0;
};
