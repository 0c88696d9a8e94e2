// The picture at the left of the start and licence dialogs.
#pragma once

#include <windows.h>

// Shows the bitmap in the dialog's picture control, scaled down (keeping its proportions) when it is larger than
// the control's box from the template, so that it never runs past the separator line below it.
void ShowSideBitmap(HWND dialog, int controlId, HBITMAP bitmap);
