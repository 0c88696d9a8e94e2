/*
 * Sets a window's text directly when it is ANSI, or through a temporary wide copy when it is
 * UTF-8; without memory for that copy the old text stays.
 */
#include "ui/win32/script_text.h"

#include <stdlib.h>
#include <string.h>

#include "platform/charset.h"

void SetScriptWindowText(HWND window, const char* text, bool utf8) {
  if (!utf8) {
    SetWindowTextA(window, text);
    return;
  }
  const size_t units = strlen(text) + 1;  // never more units than bytes
  WideChar* wide = static_cast<WideChar*>(malloc(units * sizeof(WideChar)));
  if (wide == nullptr) return;
  MixedUtf8ToWide(text, wide, units);
  SetWindowTextW(window, reinterpret_cast<const wchar_t*>(wide));
  free(wide);
}
