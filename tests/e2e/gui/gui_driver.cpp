// Drives the Windows module's dialogs from outside, as a user would, through window messages: finds a dialog by
// its caption, reads and checks its controls, types into fields and presses buttons. Every wait is bounded.
//
//   quzgui COMMAND... ; commands run in order and act on the window found by the last "wait":
//     wait CAPTION MS          a visible top-level window with this caption appears
//     gone MS                  the window is closed (or hidden)
//     expect ID TEXT           the control's text equals TEXT
//     contains ID TEXT         the control's text holds TEXT
//     class ID NAME            the control's window class is NAME (ignoring case)
//     enabled ID 0|1           the control is disabled or enabled
//     units W H                the dialog's template measures W x H dialog units in the modules' dialog font: a
//                              hidden dialog of that template converts units to pixels for layout
//     layout ID X Y W H        the control sits on this dialog-unit rectangle (1 pixel of slack each way)
//     place ID X Y             the control's top left corner is at this dialog-unit point
//     within ID X Y W H        the control lies inside this dialog-unit rectangle
//     settext ID TEXT          replaces the control's text
//     click ID                 presses the button (a command message to the dialog, as a click sends)
//     progress ID MIN MS       the progress bar reaches at least MIN
//     caption TEXT             the window's caption equals TEXT
//     shows TEXT               one of the window's controls holds TEXT (for windows the system makes, as message
//                              boxes, whose control ids differ between systems)
//     print ID                 writes the control's text to stdout
//     printu ID                the same in UTF-8, every character kept
//     title                    writes the window's caption in UTF-8 to stdout
//     unselected ID            no text of the edit control is selected
//     rect                     writes the window's screen rectangle "left top right bottom" to stdout
//     sleep MS
// Exit code 0 when every command succeeded, else 1 with the failed command on stderr.
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

constexpr int kPollMs = 20;

HWND window;
// A hidden dialog of this process with the template's size and font: the dialog manager's own conversion
// (MapDialogRect) only works on a dialog of the calling process, and it gives the same pixels as in the module
// for any font the system substitutes.
HWND referenceDialog;

// The font every dialog of the modules names in its template.
constexpr wchar_t kDialogFont[] = L"MS Sans Serif";
constexpr WORD kDialogFontSize = 8;

bool Fail(const char* format, const char* a = "", const char* b = "") {
  fprintf(stderr, "quzgui: ");
  fprintf(stderr, format, a, b);
  fprintf(stderr, "\n");
  return false;
}

struct CaptionSearch {
  const char* caption;
  HWND found;
};

BOOL CALLBACK MatchCaption(HWND candidate, LPARAM parameter) {
  CaptionSearch* search = reinterpret_cast<CaptionSearch*>(parameter);
  char text[512];
  if (!IsWindowVisible(candidate) || GetWindowTextA(candidate, text, sizeof text) <= 0) return TRUE;
  if (strcmp(text, search->caption) != 0) return TRUE;
  search->found = candidate;
  return FALSE;
}

HWND FindVisible(const char* caption) {
  CaptionSearch search = {caption, nullptr};
  EnumWindows(MatchCaption, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::string TextOf(HWND control) {
  const LRESULT length = SendMessageA(control, WM_GETTEXTLENGTH, 0, 0);
  std::string text(static_cast<size_t>(length) + 1, '\0');
  const LRESULT got = SendMessageA(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]));
  text.resize(static_cast<size_t>(got));
  return text;
}

struct TextSearch {
  const char* text;
  bool found;
};

BOOL CALLBACK MatchChildText(HWND child, LPARAM parameter) {
  TextSearch* search = reinterpret_cast<TextSearch*>(parameter);
  search->found = TextOf(child).find(search->text) != std::string::npos;
  return !search->found;
}

bool Shows(const char* text) {
  TextSearch search = {text, false};
  EnumChildWindows(window, MatchChildText, reinterpret_cast<LPARAM>(&search));
  if (search.found) return true;
  return Fail("no control shows \"%s\"", text);
}

// The window's text as UTF-8, asked for with the wide messages (a control of another process keeps its text to
// itself: GetWindowText would not ask it).
std::string Utf8TextOf(HWND control) {
  const LRESULT length = SendMessageW(control, WM_GETTEXTLENGTH, 0, 0);
  std::wstring wide(static_cast<size_t>(length) + 1, L'\0');
  wide.resize(static_cast<size_t>(
      SendMessageW(control, WM_GETTEXT, wide.size(), reinterpret_cast<LPARAM>(&wide[0]))));
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(bytes > 0 ? bytes : 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &text[0], bytes, nullptr, nullptr);
  text.resize(strlen(text.c_str()));
  return text;
}

HWND Control(const char* id) {
  if (window == nullptr) return nullptr;
  return GetDlgItem(window, atoi(id));
}

bool Wait(const char* caption, int ms) {
  for (int waited = 0;; waited += kPollMs) {
    window = FindVisible(caption);
    if (window != nullptr) return true;
    if (waited >= ms) return Fail("no window \"%s\" appeared", caption);
    Sleep(kPollMs);
  }
}

bool Gone(int ms) {
  for (int waited = 0;; waited += kPollMs) {
    if (!IsWindow(window) || !IsWindowVisible(window)) return true;
    if (waited >= ms) return Fail("the window is still open");
    Sleep(kPollMs);
  }
}

INT_PTR CALLBACK ReferenceProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// An in-memory template without controls: the header, no menu, the default class, an empty caption, the font.
HWND CreateReferenceDialog(int width, int height) {
  alignas(4) WORD words[64] = {};
  DLGTEMPLATE* header = reinterpret_cast<DLGTEMPLATE*>(words);
  header->style = DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION;
  header->cx = static_cast<short>(width);
  header->cy = static_cast<short>(height);
  WORD* p = words + sizeof(DLGTEMPLATE) / sizeof(WORD);
  *p++ = 0;  // menu
  *p++ = 0;  // class
  *p++ = 0;  // caption
  *p++ = kDialogFontSize;
  for (const wchar_t* c = kDialogFont; *c != 0; ++c) *p++ = static_cast<WORD>(*c);
  *p++ = 0;
  return CreateDialogIndirectParamW(GetModuleHandleW(nullptr), header, nullptr, ReferenceProc, 0);
}

// The reference dialog must come out as large as the module's: else the fonts differ and so would the layout.
bool SetUnits(int width, int height) {
  if (referenceDialog != nullptr) DestroyWindow(referenceDialog);
  referenceDialog = CreateReferenceDialog(width, height);
  if (referenceDialog == nullptr) return Fail("units: no reference dialog could be made");
  RECT reference;
  RECT client;
  GetClientRect(referenceDialog, &reference);
  GetClientRect(window, &client);
  if (reference.right == client.right && reference.bottom == client.bottom) return true;
  char detail[120];
  snprintf(detail, sizeof detail, "%ldx%ld pixels, the template gives %ldx%ld", client.right, client.bottom,
           reference.right, reference.bottom);
  return Fail("units: the dialog measures %s", detail);
}

// Pixels of the dialog-unit rectangle as the dialog manager places a control: position and size each converted.
RECT PixelsOf(int x, int y, int width, int height) {
  RECT converted = {x, y, width, height};
  MapDialogRect(referenceDialog, &converted);
  return RECT{converted.left, converted.top, converted.left + converted.right, converted.top + converted.bottom};
}

// With sized false only the top left corner is compared.
bool Layout(HWND control, char** values, bool sized) {
  if (referenceDialog == nullptr) return Fail("layout: no units given");
  RECT actual;
  GetWindowRect(control, &actual);
  MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&actual), 2);
  RECT expected =
      PixelsOf(atoi(values[0]), atoi(values[1]), sized ? atoi(values[2]) : 0, sized ? atoi(values[3]) : 0);
  if (!sized) {
    expected.right = actual.right;
    expected.bottom = actual.bottom;
  }
  const bool close = labs(expected.left - actual.left) <= 1 && labs(expected.top - actual.top) <= 1 &&
                     labs(expected.right - actual.right) <= 1 && labs(expected.bottom - actual.bottom) <= 1;
  if (close) return true;
  char detail[160];
  snprintf(detail, sizeof detail, "expected %ld,%ld-%ld,%ld, found %ld,%ld-%ld,%ld", expected.left, expected.top,
           expected.right, expected.bottom, actual.left, actual.top, actual.right, actual.bottom);
  return Fail("control placed wrongly: %s", detail);
}

bool Within(HWND control, char** values) {
  if (referenceDialog == nullptr) return Fail("within: no units given");
  RECT actual;
  GetWindowRect(control, &actual);
  MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&actual), 2);
  const RECT box = PixelsOf(atoi(values[0]), atoi(values[1]), atoi(values[2]), atoi(values[3]));
  if (actual.left >= box.left && actual.top >= box.top && actual.right <= box.right && actual.bottom <= box.bottom) {
    return true;
  }
  char detail[160];
  snprintf(detail, sizeof detail, "%ld,%ld-%ld,%ld is not inside %ld,%ld-%ld,%ld", actual.left, actual.top,
           actual.right, actual.bottom, box.left, box.top, box.right, box.bottom);
  return Fail("control placed wrongly: %s", detail);
}

// Runs the command at argv[*i], advancing *i past its arguments.
bool RunCommand(int argc, char** argv, int* i) {
  const char* name = argv[(*i)++];
  auto need = [&](int count) {
    if (*i + count > argc) return Fail("%s: missing arguments", name);
    return true;
  };
  const std::string command = name;
  if (command == "wait") {
    if (!need(2)) return false;
    *i += 2;
    return Wait(argv[*i - 2], atoi(argv[*i - 1]));
  }
  if (command == "gone") {
    if (!need(1)) return false;
    return Gone(atoi(argv[(*i)++]));
  }
  if (command == "sleep") {
    if (!need(1)) return false;
    Sleep(atoi(argv[(*i)++]));
    return true;
  }
  if (window == nullptr) return Fail("%s: no window", name);
  if (command == "caption") {
    if (!need(1)) return false;
    const std::string text = TextOf(window);
    if (text == argv[(*i)++]) return true;
    return Fail("caption is \"%s\"", text.c_str());
  }
  if (command == "shows") {
    if (!need(1)) return false;
    return Shows(argv[(*i)++]);
  }
  if (command == "units") {
    if (!need(2)) return false;
    *i += 2;
    return SetUnits(atoi(argv[*i - 2]), atoi(argv[*i - 1]));
  }
  if (command == "title") {
    printf("%s\n", Utf8TextOf(window).c_str());
    return true;
  }
  if (command == "rect") {
    RECT area;
    GetWindowRect(window, &area);
    printf("%ld %ld %ld %ld\n", area.left, area.top, area.right, area.bottom);
    return true;
  }
  if (!need(1)) return false;
  const char* id = argv[(*i)++];
  HWND control = Control(id);
  if (control == nullptr) return Fail("%s: no control %s", name, id);
  if (command == "unselected") {
    // The positions come back in the result's two halves: pointers would not reach into another process.
    const LRESULT selection = SendMessageA(control, EM_GETSEL, 0, 0);
    if (LOWORD(selection) == HIWORD(selection)) return true;
    return Fail("control %s has text selected", id);
  }
  if (command == "printu") {
    printf("%s\n", Utf8TextOf(control).c_str());
    return true;
  }
  if (command == "print") {
    printf("%s\n", TextOf(control).c_str());
    return true;
  }
  if (command == "click") {
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(atoi(id), BN_CLICKED), reinterpret_cast<LPARAM>(control));
    return true;
  }
  if (command == "layout") {
    if (!need(4)) return false;
    *i += 4;
    return Layout(control, argv + *i - 4, true);
  }
  if (command == "within") {
    if (!need(4)) return false;
    *i += 4;
    return Within(control, argv + *i - 4);
  }
  if (command == "place") {
    if (!need(2)) return false;
    *i += 2;
    return Layout(control, argv + *i - 2, false);
  }
  if (!need(1)) return false;
  const char* value = argv[(*i)++];
  if (command == "expect" || command == "contains") {
    const std::string text = TextOf(control);
    const bool ok = command == "expect" ? text == value : text.find(value) != std::string::npos;
    if (ok) return true;
    return Fail("control text is \"%s\", wanted \"%s\"", text.c_str(), value);
  }
  if (command == "class") {
    char className[64] = "";
    GetClassNameA(control, className, sizeof className);
    if (_stricmp(className, value) == 0) return true;
    return Fail("control class is %s, wanted %s", className, value);
  }
  if (command == "enabled") {
    if ((IsWindowEnabled(control) != FALSE) == (atoi(value) != 0)) return true;
    return Fail("control %s is %s", id, IsWindowEnabled(control) ? "enabled" : "disabled");
  }
  if (command == "settext") {
    SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value));
    return true;
  }
  if (command == "progress") {
    if (!need(1)) return false;
    const int ms = atoi(argv[(*i)++]);
    for (int waited = 0;; waited += kPollMs) {
      if (SendMessageA(control, PBM_GETPOS, 0, 0) >= atoi(value)) return true;
      if (waited >= ms || !IsWindow(control)) return Fail("progress stayed below %s", value);
      Sleep(kPollMs);
    }
  }
  return Fail("unknown command %s", name);
}

}  // namespace

int main(int argc, char** argv) {
  int i = 1;
  while (i < argc) {
    if (!RunCommand(argc, argv, &i)) return 1;
  }
  return 0;
}
