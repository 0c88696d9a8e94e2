/*
 * Builds the folder in a local buffer, choosing the base from the value's first characters, then
 * drops a closing quote and copies the result out. The caller's buffer is written in that last
 * step, so a refused value leaves it as it was.
 */
#include "app/script_path.h"

#include <string.h>

#include "platform/charset.h"
#include "platform/system_folders.h"

bool ScriptPathFolder(const char* value, char folder[kPathSize]) {
  if (*value == '"') ++value;
  const size_t length = strlen(value);
  if (length >= kPathSize - 1) return false;
  char result[kPathSize];
  if (value[0] == '.' && IsPathSeparator(static_cast<unsigned char>(value[1]))) {
    CopyBounded(result, value + 2, sizeof result);
  } else if (IsPathSeparator(static_cast<unsigned char>(value[0])) || (value[0] != 0 && value[1] == ':')) {
    CopyBounded(result, value, sizeof result);
  } else if (value[0] == '~' && (value[1] == 0 || value[1] == '/') && HomeFolder(result, sizeof result)) {
    // "~/x" is x in the home folder, as a shell reads it.
    if (strlen(result) + length >= kPathSize - 1) return false;
    // Skipping just the tilde keeps the slash: "~/x" with home "/home/u" gives "/home/u/x".
    strcat(result, value + 1);
  } else if (ProgramFilesFolder(result, sizeof result) && result[0] != 0) {
    // The program-files folder ends with its separator.
    if (strlen(result) + length >= kPathSize - 1) return false;
    strcat(result, value);
  } else {
    CopyBounded(result, value, sizeof result);
  }
  // Removed last, so a closing quote still counts in the length checks.
  const size_t resultLength = strlen(result);
  if (resultLength > 0 && result[resultLength - 1] == '"') result[resultLength - 1] = 0;
  CopyBounded(folder, result, kPathSize);
  return true;
}
