#include "platform/unix_entries.h"

#include <windows.h>

uint8_t PackingHostSystem() { return 2; }

bool ReadUnixMode(const char*, uint32_t*) { return false; }

bool ReadLinkText(const char*, char*, size_t) { return false; }

bool ReadFileIdentity(const char* name, uint64_t identity[2]) {
  // No access is asked for: the file's information can be read even while another program writes it.
  const HANDLE file = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  if (!known) return false;
  identity[0] = info.dwVolumeSerialNumber;
  identity[1] = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}
