// The first step of every dialog handler: right-to-left layout, translated texts and the dialog's scale.
#pragma once

#include <windows.h>

void DialogHook(HWND window, UINT message, WPARAM wParam, const char* templateName);
// Translates the caption and every control text, and rescales the dialog when the translation asks for it.
void LocalizeDialog(HWND window, const char* templateName);
