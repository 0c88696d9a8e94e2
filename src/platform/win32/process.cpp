#include "platform/process.h"

#include <windows.h>

void EndProcess(int code) {
  ExitProcess(static_cast<UINT>(code));
}

// Windows reports a write past a size limit as a failed write already.
void TreatFileSizeLimitAsWriteError() {}
