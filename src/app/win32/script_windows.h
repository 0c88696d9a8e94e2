// The script's start and its questions in message boxes, until the start dialog shows them itself: the licence
// (Yes accepts), the TempMode question, and the title and text in the Install question of an interactive run.
#pragma once

#include <stddef.h>

// Runs the start passes and the licence and TempMode steps. The destination (size bytes) holds the folder shown
// first and receives the script's; false when the run ends here (licence declined, TempMode not confirmed).
bool StartScriptInWindows(char* destination, size_t size);
// The caption of the module's windows: the script's "Title" when it gave one.
const char* ScriptWindowTitle();
// The script's text as plain text for the Install question, or "" (shown only when silentMode is 0).
const char* ScriptPlainText();
