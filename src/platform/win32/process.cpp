#include "platform/process.h"

#include <windows.h>

void EndProcess(int code) {
  ExitProcess(static_cast<UINT>(code));
}
