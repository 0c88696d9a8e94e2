/*
 * Turns on folder completion for an edit field through a shell function looked up at run time, so
 * the program starts on systems that lack it. The lookup result, found or not, is kept for the
 * whole run, and without the function the request is silently dropped.
 */
#include "ui/win32/auto_complete.h"

#include <string.h>

namespace {

using AutoCompleteCall = HRESULT(WINAPI*)(HWND, DWORD);
constexpr DWORD kFileSystemFoldersOnly = 0x10;

// Looked up once in the shell library the program has loaded already; systems before NT 5 have no completion.
AutoCompleteCall FindAutoComplete() {
  static bool searched = false;
  static AutoCompleteCall call = nullptr;
  if (searched) return call;
  // Set before the checks, so a failed search is remembered too and later calls return null at
  // once.
  searched = true;
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExA(&version) || version.dwPlatformId != VER_PLATFORM_WIN32_NT || version.dwMajorVersion < 5) {
    return nullptr;
  }
  HMODULE shellLibrary = GetModuleHandleA("shlwapi.dll");
  if (shellLibrary != nullptr) {
    call = reinterpret_cast<AutoCompleteCall>(
        reinterpret_cast<void*>(GetProcAddress(shellLibrary, "SHAutoComplete")));
  }
  return call;
}

}  // namespace

void EnableAutoComplete(HWND control) {
  AutoCompleteCall call = FindAutoComplete();
  if (call == nullptr || control == nullptr) return;
  char className[32] = "";
  GetClassNameA(control, className, sizeof className);
  // A combo box is not an edit control itself; its child of class EDIT takes the completion.
  if (_stricmp(className, "EDIT") != 0) control = FindWindowExA(control, nullptr, "EDIT", nullptr);
  if (control != nullptr) call(control, kFileSystemFoldersOnly);
}
