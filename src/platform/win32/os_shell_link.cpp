// Shortcuts on Windows are shell-link files written through the shell's link object.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include "platform/shell_link.h"

const char* ShellLinkExtension() { return "lnk"; }

// Fills the shell's link object through one interface and saves it through another, IPersistFile;
// the result is true only when that save succeeded. Empty optional fields are left unset.
bool WriteShellLink(const ShellLink& link) {
  WCHAR wideFile[MAX_PATH];
  // Save takes a wide name only; the conversion gives 0 when the name does not fit in MAX_PATH.
  if (MultiByteToWideChar(CP_ACP, 0, link.file, -1, wideFile, MAX_PATH) == 0) return false;
  const HRESULT initialised = CoInitialize(nullptr);
  bool saved = false;
  IShellLinkA* shellLink = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                 reinterpret_cast<void**>(&shellLink)))) {
    shellLink->SetPath(link.target);
    if (link.description[0] != 0) shellLink->SetDescription(link.description);
    if (link.arguments[0] != 0) shellLink->SetArguments(link.arguments);
    if (link.icon[0] != 0) shellLink->SetIconLocation(link.icon, 0);
    if (link.workingDirectory[0] != 0) shellLink->SetWorkingDirectory(link.workingDirectory);
    IPersistFile* file = nullptr;
    if (SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      saved = SUCCEEDED(file->Save(wideFile, TRUE));
      file->Release();
    }
    shellLink->Release();
  }
  // Each successful CoInitialize needs its CoUninitialize, even when COM was already running on
  // this thread; a failed one must not be undone.
  if (SUCCEEDED(initialised)) CoUninitialize();
  return saved;
}

void NotifyFolderChanged(const char* folder) { SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHA, folder, nullptr); }
