#include "ui/message_table.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "archive/archive_format.h"
#include "crypt/crc32.h"
#include "platform/charset.h"
#include "platform/disk_file.h"
#include "platform/paths.h"

MessageTable messageTable;

namespace {

constexpr int kChunkSize = 8192;
constexpr int kMaxChunks = 64;
constexpr int kChunkOverlap = 16;
constexpr int kBlockCapacity = 65536;
constexpr int kLastEntryLength = 255;
constexpr char kLineSeparator = 12;  // form feed
// The marker line is "**" followed by these 11 characters; the two stars are compared apart from them so that the
// module's own data never holds the whole marker line.
constexpr char kMarkerTail[] = "*messages**";
constexpr int kMarkerTailLength = 11;

bool IsBlockStart(const uint8_t* p) {
  return p[0] == '*' && p[1] == '*' && memcmp(p + 2, kMarkerTail, kMarkerTailLength) == 0;
}

bool IsArchiveStart(const uint8_t* p) {
  for (int i = 0; i < 6; ++i) {
    if (p[i] != MarkerByte(i)) return false;
  }
  return true;
}

// The block's offset in the file, or -1 when there is none before the archive.
int64_t FindBlock(DiskFile& file) {
  static uint8_t chunk[kChunkSize];
  for (int n = 0; n < kMaxChunks; ++n) {
    const int64_t start = file.Tell();
    const int32_t got = file.Read(chunk, kChunkSize);
    if (got < kChunkOverlap) return -1;
    for (int32_t i = 0; i <= got - kChunkOverlap; ++i) {
      if (IsBlockStart(chunk + i)) return start + i;
      if (IsArchiveStart(chunk + i)) return -1;
    }
    if (!file.SeekQuiet(start + got - kChunkOverlap, SeekFromStart)) return -1;
  }
  return -1;
}

// In place: \n \r \t \" \\ become their characters, every line end a form feed.
int32_t Unescape(char* text, int32_t size) {
  int32_t out = 0;
  for (int32_t in = 0; in < size && text[in] != 0; ++in) {
    const char c = text[in];
    const char next = in + 1 < size ? text[in + 1] : 0;
    if (c == '\\' && (next == 'n' || next == 'r' || next == 't' || next == '"' || next == '\\')) {
      text[out++] = next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next;
      ++in;
    } else if (c == '\r' || c == '\n') {
      text[out++] = kLineSeparator;
    } else {
      text[out++] = c;
    }
  }
  text[out] = 0;
  return out;
}

// The file to search: the name as given when it holds a separator, else the name beside the module.
bool TableFileName(const char* fileName, const char* moduleName, char* path) {
  if (strpbrk(fileName, "\\/") != nullptr) {
    CopyBounded(path, fileName, kPathSize);
    return true;
  }
  if (strpbrk(moduleName, "\\/") == nullptr) return false;
  FolderPartOf(moduleName, path, kPathSize);
  if (strlen(path) + strlen(fileName) >= kPathSize) return false;
  strcat(path, fileName);
  return true;
}

// The translation text of the entry with the key: the text after its opening quote, or null.
const char* FindEntry(const char* key) {
  const char* line = messageTable.text;
  const char* end = messageTable.text + messageTable.size;
  while (line < end) {
    while (line < end && *line == kLineSeparator) ++line;
    if (end - line >= 10 && memcmp(line, key, 8) == 0 && line[8] == '=' && line[9] == '"') return line + 10;
    const char* next = static_cast<const char*>(memchr(line, kLineSeparator, static_cast<size_t>(end - line)));
    if (next == nullptr) break;
    line = next;
  }
  return nullptr;
}

// The decimal digits at the start of the text; 0 when there are none.
int LeadingNumber(const char* text) {
  int value = 0;
  for (; *text >= '0' && *text <= '9' && value < 100000; ++text) value = value * 10 + (*text - '0');
  return value;
}

}  // namespace

void FreeMessageTable() {
  free(messageTable.text);
  messageTable = MessageTable{};
}

void LoadMessageTable(const char* fileName, const char* moduleName, bool rtlResource) {
  FreeMessageTable();
  char path[kPathSize];
  if (TableFileName(fileName, moduleName, path)) {
    DiskFile file;
    file.reportErrors = false;
    if (file.Open(path, nullptr)) {
      const int64_t start = FindBlock(file);
      char* text = start >= 0 ? static_cast<char*>(malloc(kBlockCapacity + 1024)) : nullptr;
      if (text != nullptr && file.SeekQuiet(start, SeekFromStart)) {
        int32_t got = file.Read(text, kBlockCapacity);
        if (got < 0) got = 0;
        text[got] = 0;
        messageTable.size = Unescape(text, got);
        messageTable.text = text;
      } else {
        free(text);
      }
      file.Close();
    }
  }
  if (rtlResource) {
    messageTable.rightToLeft = true;
    return;
  }
  char direction[8];
  Translate("LTR", direction, sizeof direction, "LTR", DialogText);
  messageTable.rightToLeft = strcmp(direction, "RTL") == 0;
}

void Translate(const char* text, char* out, int outSize, const char* context, TranslationKind kind) {
  if (outSize <= 0) return;
  const char* found = nullptr;
  if (messageTable.text != nullptr) {
    uint32_t crc = 0xFFFFFFFFu;
    const char prefix = kind == StringText ? 's' : '$';
    crc = Crc32Update(crc, &prefix, 1);
    if (context != nullptr) crc = Crc32Update(crc, context, static_cast<uint32_t>(strlen(context)));
    crc = Crc32Update(crc, text, static_cast<uint32_t>(strlen(text)));
    char key[16];
    snprintf(key, sizeof key, "%08x", ~crc);
    found = FindEntry(key);
  }
  if (found == nullptr) {
    if (out != text) CopyBounded(out, text, static_cast<size_t>(outSize));
    return;
  }
  const char* separator = strchr(found, kLineSeparator);
  size_t length = separator != nullptr ? static_cast<size_t>(separator - found) + 1 : strlen(found);
  if (separator == nullptr && length > kLastEntryLength) length = kLastEntryLength;
  if (length > static_cast<size_t>(outSize) - 1) length = static_cast<size_t>(outSize) - 1;
  memmove(out, found, length);
  out[length] = 0;
  // The closing quote ends the text; the form feed after it goes with it.
  char* closing = strrchr(out, '"');
  if (closing != nullptr) *closing = 0;
}

DialogScale DialogScaleOf(const char* templateName) {
  char text[1024];
  Translate("", text, sizeof text, templateName, DialogText);
  DialogScale scale = {100, 100};
  const char* star = strchr(text, '*');
  if (star == nullptr) return scale;
  scale.widthPercent = LeadingNumber(text);
  scale.heightPercent = LeadingNumber(star + 1);
  return scale;
}

ControlBox ScaleControlBox(const ControlBox& box, const DialogScale& scale) {
  return {box.x * scale.widthPercent / 100, box.y * scale.heightPercent / 100, box.width * scale.widthPercent / 100,
          box.height * scale.heightPercent / 100};
}
