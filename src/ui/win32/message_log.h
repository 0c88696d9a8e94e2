// The start dialog's message log: control 103, a rich-edit control in place of the template's edit control.
#pragma once

#include <windows.h>

constexpr int kTextAreaId = 103;

// Replaces the template's edit control 103 by a read-only rich-edit control with the same id, rectangle (one
// pixel larger each way), place in the tab order and font, holding up to 4 MiB of text. When the rich-edit
// control cannot be made, the edit control stays and serves as the log without colours. Returns the text area.
HWND CreateMessageLog(HWND dialog);
// A line of wide text (names the code page cannot hold), not an error.
void LogWideLine(const wchar_t* text);
