// The hand-over to an elevated copy of the module when the destination is not writable.
#pragma once

#include <windows.h>

// Starts the module elevated on the destination; the copy asks for a password itself. On success the copy's
// process handle is kept in sfxSettings.elevatedProcess once it is ready. False when it could not be started
// (for example when the user refused the elevation).
bool StartElevatedCopy(HWND owner, const char* destination);
// Waits until the elevated copy has ended, discarding this instance's window messages meanwhile.
void WaitForElevatedCopy();
