// The script passes that run inside the dialogs, with what they set applied to the dialog's window.
#pragma once

#include <windows.h>

#include "app/script_passes.h"

// Runs a pass of the start dialog's creation (PassFlags, PassDialog, PassTempFolder) and applies its caption,
// destination and folder choices. False when the pass ends the dialog (the TempMode question not answered Yes).
bool RunStartDialogPass(ScriptPass pass, HWND dialog);
// Runs PassLicense for the licence dialog and applies its caption.
void RunLicensePass(HWND dialog);
