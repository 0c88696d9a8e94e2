/*
 * Starts programs and documents through the shell, waits for them, and answers how launches work
 * on this platform. StartProgram hands out a process handle, which the waiting functions use and
 * CloseProcess releases.
 */
#include <windows.h>
#include <shellapi.h>

#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/program_launch.h"

bool StartProgram(const char* file, const char* parameters, const char* verb, bool showErrors,
                  ProcessHandle* process) {
  *process = nullptr;
  SHELLEXECUTEINFOA request = {};
  request.cbSize = sizeof request;
  // The process handle back, network drives connected, DDE finished before returning, no error dialogs.
  request.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_CONNECTNETDRV | SEE_MASK_FLAG_DDEWAIT |
                  (showErrors ? 0 : SEE_MASK_FLAG_NO_UI);
  request.lpVerb = verb;
  request.lpFile = file;
  request.lpParameters = parameters != nullptr && parameters[0] != 0 ? parameters : nullptr;
  request.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExA(&request)) return false;
  *process = request.hProcess;
  // Success can come with a null process, since the shell may hand a document to a program that is
  // already running.
  return true;
}

void WaitUntilIdle(ProcessHandle process, int milliseconds) {
  WaitForInputIdle(static_cast<HANDLE>(process), static_cast<DWORD>(milliseconds));
}

ProgramEnd WaitForProcess(ProcessHandle process) {
  // The wait goes in slices of 10 ms with a look at the message queue after each timeout, so that
  // messages sent by other threads to this thread's windows do not block their senders until the
  // program ends.
  while (WaitForSingleObject(static_cast<HANDLE>(process), 10) == WAIT_TIMEOUT) {
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
  }
  DWORD code = 0;
  GetExitCodeProcess(static_cast<HANDLE>(process), &code);
  return {ProgramEnd::Exited, static_cast<int>(code)};
}

void CloseProcess(ProcessHandle process) { CloseHandle(static_cast<HANDLE>(process)); }

void PauseMilliseconds(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

bool SlashStartsParameters() { return true; }

// For example, setup.exe gives false and readme.txt gives true.
bool OpensThroughAssociation(const char* file) { return !HasExtension(file, "exe"); }

bool HideShownWindow(void* window) {
  HWND handle = static_cast<HWND>(window);
  // False for a window that was not visible, so the caller knows whether there is one to bring
  // back with ShowHiddenWindow.
  if (handle == nullptr || !IsWindowVisible(handle)) return false;
  ShowWindow(handle, SW_HIDE);
  return true;
}

void ShowHiddenWindow(void* window) { ShowWindow(static_cast<HWND>(window), SW_SHOW); }

bool WaitsForEveryProgram() { return false; }

bool ExpandProgramParameters(const char* source, char* destination, size_t size) {
  ExpandEnvironment(source, destination, size);
  return true;
}
