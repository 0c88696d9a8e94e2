// Remembered values on POSIX: $XDG_CONFIG_HOME/tabrel-sfx/paths (or ~/.config/tabrel-sfx/paths), one name=value
// line per value. The file is replaced as a whole through a temporary file, so a failed write never loses the
// values already there.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/charset.h"
#include "platform/saved_values.h"

namespace {

constexpr size_t kMaxStoreSize = 1 << 20;

bool StoreFolder(char* folder, size_t size) {
  const char* config = getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') {
    return snprintf(folder, size, "%s/tabrel-sfx", config) < static_cast<int>(size);
  }
  const char* home = getenv("HOME");
  if (home == nullptr || home[0] != '/') return false;
  return snprintf(folder, size, "%s/.config/tabrel-sfx", home) < static_cast<int>(size);
}

// The whole store, zero-terminated; an empty one when it does not exist. Null when it cannot be read.
char* ReadStore(const char* path) {
  char* text = static_cast<char*>(malloc(kMaxStoreSize + 1));
  if (text == nullptr) return nullptr;
  size_t length = 0;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ssize_t got;
    while (length < kMaxStoreSize && (got = read(fd, text + length, kMaxStoreSize - length)) > 0) {
      length += static_cast<size_t>(got);
    }
    close(fd);
  }
  text[length] = 0;
  return text;
}

bool LineIsFor(const char* line, const char* name) {
  const size_t nameLength = strlen(name);
  return strncmp(line, name, nameLength) == 0 && line[nameLength] == '=';
}

// The line "name=..." of the store: its start, or null.
const char* FindLine(const char* store, const char* name) {
  for (const char* line = store; *line != 0;) {
    if (LineIsFor(line, name)) return line;
    const char* end = strchr(line, '\n');
    if (end == nullptr) break;
    line = end + 1;
  }
  return nullptr;
}

bool MakeFolderChain(char* path) {
  for (char* p = path + 1; *p != 0; ++p) {
    if (*p != '/') continue;
    *p = 0;
    mkdir(path, 0700);
    *p = '/';
  }
  return mkdir(path, 0700) == 0 || access(path, W_OK) == 0;
}

}  // namespace

bool ReadSavedValue(const char* name, char* value, size_t size) {
  char folder[4096];
  char path[4200];
  if (!StoreFolder(folder, sizeof folder)) return false;
  snprintf(path, sizeof path, "%s/paths", folder);
  char* store = ReadStore(path);
  if (store == nullptr) return false;
  const char* line = FindLine(store, name);
  bool found = false;
  if (line != nullptr) {
    const char* start = line + strlen(name) + 1;
    const char* end = strchr(start, '\n');
    const size_t length = end != nullptr ? static_cast<size_t>(end - start) : strlen(start);
    if (length < size) {
      memcpy(value, start, length);
      value[length] = 0;
      found = true;
    }
  }
  free(store);
  return found;
}

bool WriteSavedValue(const char* name, const char* value) {
  // A line break would split the entry; such a name or value is not stored.
  if (strpbrk(name, "\r\n=") != nullptr || strpbrk(value, "\r\n") != nullptr || name[0] == 0) return false;
  char folder[4096];
  char path[4200];
  char temporary[4200];
  if (!StoreFolder(folder, sizeof folder) || !MakeFolderChain(folder)) return false;
  snprintf(path, sizeof path, "%s/paths", folder);
  snprintf(temporary, sizeof temporary, "%s/paths.%ld.tmp", folder, static_cast<long>(getpid()));
  char* store = ReadStore(path);
  if (store == nullptr) return false;
  FILE* out = nullptr;
  const int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) out = fdopen(fd, "w");
  bool written = out != nullptr;
  if (written) {
    // Every other line as it was, then this value.
    for (const char* line = store; *line != 0;) {
      const char* end = strchr(line, '\n');
      const size_t length = end != nullptr ? static_cast<size_t>(end - line) : strlen(line);
      if (length > 0 && !LineIsFor(line, name)) {
        fwrite(line, 1, length, out);
        fputc('\n', out);
      }
      if (end == nullptr) break;
      line = end + 1;
    }
    fprintf(out, "%s=%s\n", name, value);
    written = fflush(out) == 0 && ferror(out) == 0;
    written = fclose(out) == 0 && written;
  } else if (fd >= 0) {
    close(fd);
  }
  free(store);
  if (written && rename(temporary, path) == 0) return true;
  unlink(temporary);
  return false;
}
