// The script's start and the Install question on the terminal: the title, the text and the licence are shown
// there, the licence and TempMode questions asked, and the destination confirmed. Without a terminal every
// question takes its No or Cancel answer.
#pragma once

#include <stddef.h>

// Runs the start passes and the licence and TempMode steps. The destination (size bytes) holds the folder shown
// first and receives the script's; false when the run ends here (licence declined, TempMode not confirmed).
bool StartScriptOnTerminal(char* destination, size_t size);
// The Install question of an interactive run: Enter installs into the destination, another folder may be typed
// (not in TempMode). False when cancelled or without a terminal.
bool ConfirmInstallOnTerminal(char* destination, size_t size);
