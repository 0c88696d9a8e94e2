#include "ui/win32/html_document.h"

#include <windows.h>
#include <stdlib.h>
#include <string.h>

#include "ui/html/html_text.h"

namespace {

constexpr char kDocumentStart[] = "<html>";
constexpr char kCharsetStart[] = "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=";
constexpr char kCharsetEnd[] = "utf-8\"></head>";
constexpr char kDocumentEnd[] = "</html>";

// UTF-8 is declared everywhere but on the older family before build 1998.
bool Utf8Mode() {
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExA(&version)) return true;
  return !(version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && (version.dwBuildNumber & 0xFFFF) < 1998);
}

// Re-encodes the ANSI text at the buffer's start as UTF-8 after a byte-order mark; false when it cannot.
bool ConvertToUtf8(char* buffer, size_t size) {
  const int wideLength = MultiByteToWideChar(CP_ACP, 0, buffer, -1, nullptr, 0);
  if (wideLength <= 0) return false;
  wchar_t* wide = static_cast<wchar_t*>(malloc(sizeof(wchar_t) * wideLength));
  if (wide == nullptr) return false;
  bool converted = MultiByteToWideChar(CP_ACP, 0, buffer, -1, wide, wideLength) > 0;
  if (converted) {
    const int written = WideCharToMultiByte(CP_UTF8, 0, wide, -1, buffer + 3, static_cast<int>(size - 3), nullptr,
                                            nullptr);
    converted = written > 0;
  }
  free(wide);
  if (!converted) return false;
  buffer[0] = static_cast<char>(0xEF);
  buffer[1] = static_cast<char>(0xBB);
  buffer[2] = static_cast<char>(0xBF);
  return true;
}

// Puts the byte-order mark in front of the UTF-8 document at the buffer's start.
void MarkAsUtf8(char* buffer, size_t size) {
  memmove(buffer + 3, buffer, strnlen(buffer, size - 4) + 1);
  memcpy(buffer, "\xEF\xBB\xBF", 3);
}

}  // namespace

char* BuildHtmlDocument(const char* text, size_t* size, bool utf8Text) {
  const size_t length = strlen(text);
  *size = 6 * length + 256;
  char* buffer = static_cast<char*>(calloc(*size, 1));
  if (buffer == nullptr) return nullptr;
  const bool utf8 = utf8Text || Utf8Mode();
  strcpy(buffer, kDocumentStart);
  if (utf8) {
    strcat(buffer, kCharsetStart);
    strcat(buffer, kCharsetEnd);
  }
  const bool html = IsHtml(text);
  const char* body = text;
  while (*body == ' ') ++body;
  if (_strnicmp(body, kDocumentStart, 6) == 0) {
    strcat(buffer, body + 6);
  } else {
    strcat(buffer, text);
    strcat(buffer, kDocumentEnd);
  }
  // The default style lands in front of the document start, as a plain text needs it.
  if (!html) TextToHtml(buffer, *size);
  if (utf8Text) {
    MarkAsUtf8(buffer, *size);
  } else if (utf8 && !ConvertToUtf8(buffer, *size)) {
    char* name = strstr(buffer, kCharsetEnd);
    if (name != nullptr) *name = '_';
  }
  return buffer;
}

char* PlainTextOf(const char* text) {
  // A plain text is shown as it was written, line by line; only HTML is turned into plain text.
  return HtmlToText(text);
}
