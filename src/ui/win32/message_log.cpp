// The message log of the start dialog. The first line replaces the HTML text; error lines are bold and dark red
// and counted in the run's error count. While a cancel is pending nothing is logged but the always-shown form,
// and a message whose text is empty (an id without text) is neither shown nor counted.
#include "ui/win32/message_log.h"

#include <richedit.h>
#include <stdarg.h>
#include <stdio.h>

#include "platform/run_state.h"
#include "platform/ui_calls.h"
#include "ui/front_end_state.h"
#include "ui/win32/html_view.h"

namespace {

constexpr int kLogLimit = 4194304;
constexpr WPARAM kEndOfText = 100000000;
constexpr COLORREF kErrorColour = RGB(160, 0, 0);

HWND TextArea() {
  HWND dialog = static_cast<HWND>(frontEnd.startDialog);
  return dialog != nullptr ? GetDlgItem(dialog, kTextAreaId) : nullptr;
}

void ApplyFormat(HWND log, DWORD mask, DWORD effects, COLORREF colour) {
  CHARFORMATA format = {};
  format.cbSize = sizeof format;
  SendMessageA(log, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
  format.dwMask = mask;
  format.dwEffects = effects;
  format.crTextColor = colour;
  SendMessageA(log, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
}

// Shows the log when it is not yet shown and puts the caret and the line's format at its end; null when there is
// no log.
HWND BeginLine(bool error) {
  HWND log = TextArea();
  if (log == nullptr) return nullptr;
  if (!frontEnd.logShown) {
    if (startDialogView != nullptr) startDialogView->DestroyView();
    ShowWindow(log, SW_SHOW);
    SetWindowTextA(log, "");
    frontEnd.logShown = true;
  }
  SendMessageA(log, EM_SETSEL, kEndOfText, kEndOfText);
  if (error) {
    ApplyFormat(log, CFM_BOLD | CFM_COLOR, CFE_BOLD, kErrorColour);
  } else {
    ApplyFormat(log, CFM_BOLD, 0, 0);
  }
  return log;
}

void EndLine(HWND log, bool error) {
  SendMessageA(log, EM_SETSEL, kEndOfText, kEndOfText);
  if (error) ApplyFormat(log, CFM_BOLD | CFM_COLOR, CFE_AUTOCOLOR, 0);
  SendMessageA(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("\r\n"));
}

void WriteLine(const char* text, bool error) {
  HWND log = BeginLine(error);
  if (log == nullptr) return;
  SendMessageA(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
  EndLine(log, error);
}

void Write(const char* format, va_list args, bool error, bool always) {
  if (!always && runState.stopRequest != 0) return;
  char line[1024];
  vsnprintf(line, sizeof line, format, args);
  if (line[0] == 0) return;
  if (error) ++runState.errorCount;
  WriteLine(line, error);
}

}  // namespace

HWND CreateMessageLog(HWND dialog) {
  HWND edit = GetDlgItem(dialog, kTextAreaId);
  RECT area;
  GetWindowRect(edit, &area);
  MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&area), 2);
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE |
                      ES_AUTOVSCROLL | ES_READONLY;
  // The Unicode rich-edit class first: a UTF-8 script's text and names the code page lacks show in it whole.
  static const wchar_t* const kRichEditClasses[] = {L"RichEdit20W", L"RichEdit"};
  HWND log = nullptr;
  for (const wchar_t* richEditClass : kRichEditClasses) {
    log = CreateWindowExW(0, richEditClass, L"", style, area.left, area.top, area.right - area.left + 1,
                          area.bottom - area.top + 1, dialog,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTextAreaId)), GetModuleHandleW(nullptr),
                          nullptr);
    if (log != nullptr) break;
  }
  if (log == nullptr) {
    // The plain edit control keeps the whole log too, not just its default 30000 characters.
    SendMessageA(edit, EM_SETLIMITTEXT, kLogLimit, 0);
    return edit;
  }
  SetWindowPos(log, edit, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  DestroyWindow(edit);
  SendMessageA(log, WM_SETFONT, SendMessageA(dialog, WM_GETFONT, 0, 0), FALSE);
  SendMessageA(log, EM_EXLIMITTEXT, 0, kLogLimit);
  return log;
}

void LogWideLine(const wchar_t* text) {
  if (runState.stopRequest != 0 || text[0] == 0) return;
  HWND log = BeginLine(false);
  if (log == nullptr) return;
  SendMessageW(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
  EndLine(log, false);
}

void LogLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Write(format, args, false, false);
  va_end(args);
}

void LogError(const char* format, ...) {
  // A missing format only counts the error: the caller has shown it in some other way.
  if (format == nullptr) {
    ++runState.errorCount;
    return;
  }
  va_list args;
  va_start(args, format);
  Write(format, args, true, false);
  va_end(args);
}

void LogErrorAlways(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Write(format, args, true, true);
  va_end(args);
}

void PumpOneMessage() {
  MSG message;
  if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}
