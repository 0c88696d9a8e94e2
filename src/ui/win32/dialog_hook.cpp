/*
 * Prepares a dialog before its own handler works with it. DialogHook picks two moments: WM_SETFONT
 * for the layout direction and WM_INITDIALOG for LocalizeDialog, which resizes the frame, then
 * translates and repositions the child windows one by one.
 */
#include "ui/win32/dialog_hook.h"

#include <string.h>

#include "ui/message_table.h"
#include "ui/win32/dialog_text.h"

namespace {

constexpr int kMaxChildren = 512;

void TranslateWindowText(HWND window, const char* templateName) {
  char text[1024];
  GetWindowTextA(window, text, sizeof text);
  if (text[0] == 0) return;
  char translated[1024];
  TranslateDialogText(text, translated, sizeof translated, templateName);
  // Untranslated windows are left alone, which spares them a needless text change.
  if (strcmp(text, translated) != 0) SetWindowTextA(window, translated);
}

}  // namespace

void DialogHook(HWND window, UINT message, WPARAM, const char* templateName) {
  if (message == WM_SETFONT) {
    // The dialog manager sends WM_SETFONT before it creates the controls, so they still inherit
    // the mirrored layout from the dialog.
    if (DialogsRightToLeft()) {
      SetWindowLongPtrA(window, GWL_EXSTYLE, GetWindowLongPtrA(window, GWL_EXSTYLE) | WS_EX_LAYOUTRTL);
    }
  } else if (message == WM_INITDIALOG) {
    LocalizeDialog(window, templateName);
  }
}

void LocalizeDialog(HWND window, const char* templateName) {
  const DialogScale scale = DialogScaleOf(templateName);
  const int widthPercent = scale.widthPercent;
  const int heightPercent = scale.heightPercent;
  const bool scaled = scale.Scaled();

  RECT frame;
  RECT client;
  GetWindowRect(window, &frame);
  GetClientRect(window, &client);
  const int borderWidth = (frame.right - frame.left + 1) - client.right;
  int borderHeight = (frame.bottom - frame.top + 1) - client.bottom;
  if (scaled) {
    // Only the client area is scaled and the border is added back unscaled: a client width of 400
    // at 150 percent with a border of 7 gives 607.
    SetWindowPos(window, nullptr, 0, 0, client.right * widthPercent / 100 + borderWidth,
                 client.bottom * heightPercent / 100 + borderHeight, SWP_NOMOVE | SWP_NOZORDER);
  }
  TranslateWindowText(window, templateName);
  // From here on borderHeight is the distance from the frame's top to the client area, without the
  // bottom edge, as the child positions below need it.
  borderHeight -= GetSystemMetrics(SM_CYDLGFRAME);

  HWND first = GetWindow(window, GW_CHILD);
  HWND child = first;
  for (int count = 0; child != nullptr && count < kMaxChildren; ++count) {
    TranslateWindowText(child, templateName);
    if (scaled) {
      RECT area;
      GetWindowRect(child, &area);
      // frame still holds the rectangle from before the resize; SWP_NOMOVE kept the top left
      // corner, so the offsets remain right.
      SetWindowPos(child, nullptr, ((area.left - frame.left) - borderWidth / 2) * widthPercent / 100,
                   ((area.top - frame.top) - borderHeight) * heightPercent / 100,
                   (area.right - area.left + 1) * widthPercent / 100,
                   (area.bottom - area.top + 1) * heightPercent / 100, SWP_NOZORDER);
    }
    child = GetWindow(child, GW_HWNDNEXT);
    if (child == first) break;
  }
}
