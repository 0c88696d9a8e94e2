// Texts of the script shown in windows: a UTF-8 script's titles and texts go to the system as wide text so that
// every character shows; texts of an ANSI script (and the module's own) go as they are.
#pragma once

#include <windows.h>

// Sets the window's text; utf8 tells how text is encoded.
void SetScriptWindowText(HWND window, const char* text, bool utf8);
