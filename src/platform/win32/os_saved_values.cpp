/*
 * Keeps named texts for the current user under one registry key. WriteSavedValue creates the key
 * when it is missing; ReadSavedValue only opens it, so it returns false before anything was saved.
 */
#include <windows.h>

#include "platform/saved_values.h"

namespace {

constexpr char kKeyName[] = "Software\\Tabrel SFX";

}  // namespace

bool ReadSavedValue(const char* name, char* value, size_t size) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kKeyName, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  char data[1024];
  // One byte stays free because registry text may lack its closing zero.
  DWORD length = sizeof data - 1;
  const bool read = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &length) ==
                    ERROR_SUCCESS;
  RegCloseKey(key);
  if (!read) return false;
  data[length < sizeof data ? length : sizeof data - 1] = 0;
  // A value that does not fit is refused whole: abc needs a size of 4.
  if (strlen(data) >= size) return false;
  strcpy(value, data);
  return true;
}

bool WriteSavedValue(const char* name, const char* value) {
  HKEY key;
  DWORD disposition;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kKeyName, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                      &disposition) != ERROR_SUCCESS) {
    return false;
  }
  const bool written = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                      static_cast<DWORD>(strlen(value) + 1)) == ERROR_SUCCESS;
  RegCloseKey(key);
  return written;
}
