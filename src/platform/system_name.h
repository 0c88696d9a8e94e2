// The name a system call receives: the wide form when the system has the wide calls and the wide name is not
// empty, else the 8-bit form. With no 8-bit name the ANSI conversion of the wide name stands in.
#pragma once

#include "platform/wide_char.h"

struct SystemName {
  SystemName(const char* name, const WideChar* wideName);
  SystemName(const SystemName&) = delete;
  SystemName& operator=(const SystemName&) = delete;

  const char* narrow;     // the 8-bit name when wide is null; never null
  const WideChar* wide;   // null when the 8-bit call is to be used
  char converted[1024];
};
