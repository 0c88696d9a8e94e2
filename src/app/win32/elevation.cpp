/*
 * Starts the module again through the shell's "runas" verb and later waits for that process to
 * end. The handle passes between the two functions in sfxSettings.elevatedProcess; while it is
 * null, waiting returns at once.
 */
#include "app/win32/elevation.h"

#include <shellapi.h>

#include "app/elevation_parameters.h"
#include "app/sfx_settings.h"

namespace {

constexpr DWORD kIdleWaitMs = 10000;
constexpr DWORD kSettleMs = 500;

}  // namespace

bool StartElevatedCopy(HWND owner, const char* destination) {
  char parameters[2 * 1024 + 64];
  if (!BuildElevationParameters(destination, sfxSettings.setupParameters, parameters, sizeof parameters)) {
    return false;
  }
  SHELLEXECUTEINFOA request = {};
  request.cbSize = sizeof request;
  // Without this flag the shell returns no process handle to wait on.
  request.fMask = SEE_MASK_NOCLOSEPROCESS;
  request.hwnd = owner;
  request.lpVerb = "runas";
  request.lpFile = sfxSettings.moduleName;
  request.lpParameters = parameters;
  request.lpDirectory = ".";
  request.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExA(&request) || request.hProcess == nullptr) return false;
  WaitForInputIdle(request.hProcess, kIdleWaitMs);
  Sleep(kSettleMs);
  sfxSettings.elevatedProcess = request.hProcess;
  return true;
}

void WaitForElevatedCopy() {
  HANDLE process = static_cast<HANDLE>(sfxSettings.elevatedProcess);
  if (process == nullptr) return;
  // With one handle, WAIT_OBJECT_0 + 1 means window messages arrived; any other result, such as
  // the process ending, leaves the loop.
  while (MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  CloseHandle(process);
  sfxSettings.elevatedProcess = nullptr;
}
