// Completion of folder names while they are typed into a field.
#pragma once

#include <windows.h>

// The control, or the edit field of a combo box, completes file-system folders as the user types.
void EnableAutoComplete(HWND control);
