/*
 * Runs the shell's folder browser and the common file dialogs modally over an owner window and
 * reduces each to a bool and a path in the caller's buffer. The two functions share no state. A
 * false result covers both a cancelled dialog and one that failed, so callers cannot tell these
 * apart.
 */
#include "ui/win32/pickers.h"

#include <cderr.h>
#include <commdlg.h>
#include <shlobj.h>
#include <string.h>

#include "platform/messages.h"
#include "platform/paths.h"

bool BrowseForFolder(HWND owner, const char* title, char* folder) {
  IMalloc* allocator = nullptr;
  if (FAILED(SHGetMalloc(&allocator)) || allocator == nullptr) return false;
  BROWSEINFOA request = {};
  request.hwndOwner = owner;
  request.lpszTitle = title;
  request.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  LPITEMIDLIST chosen = SHBrowseForFolderA(&request);
  bool converted = false;
  if (chosen != nullptr) {
    converted = SHGetPathFromIDListA(chosen, folder) != FALSE;
    // The shell hands over ownership of the id list, so it is freed even when it has no file
    // system path.
    allocator->Free(chosen);
  }
  allocator->Release();
  return converted;
}

bool ChooseFile(HWND owner, const char* title, char* file, bool save, const char* filterName) {
  // Pairs of description and pattern, each zero-terminated, the list ending with one more zero.
  char filters[1024] = {};
  size_t used = 0;
  auto addFilterText = [&](const char* text) {
    const size_t length = strlen(text);
    // A text is left out whole unless a zero byte remains after it to end the list.
    if (used + length + 2 >= sizeof filters) return;
    memcpy(filters + used, text, length + 1);
    used += length + 1;
  };
  if (filterName != nullptr) {
    addFilterText(filterName);
    addFilterText(filterName);
  }
  addFilterText(LoadText(MsgAllFiles));
  addFilterText("*");

  char currentFolder[kPathSize];
  GetCurrentDirectoryA(sizeof currentFolder, currentFolder);
  OPENFILENAMEA request = {};
  request.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
  request.hwndOwner = owner;
  request.hInstance = GetModuleHandleA(nullptr);
  request.lpstrFilter = filters;
  request.lpstrFile = file;
  request.nMaxFile = kPathSize;
  request.lpstrTitle = title;
  // A bare name starts in the current folder; with null, the dialog takes the folder from the path
  // in file.
  request.lpstrInitialDir = NamePartOf(file) == file ? currentFolder : nullptr;
  request.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_NOTESTFILECREATE;
  // An initial name the dialog rejects keeps it from opening, so the second attempt starts with an
  // empty name. Cancel returns at once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const BOOL chosen = save ? GetSaveFileNameA(&request) : GetOpenFileNameA(&request);
    if (chosen) return true;
    if (CommDlgExtendedError() != FNERR_INVALIDFILENAME) return false;
    file[0] = 0;
  }
  return false;
}
