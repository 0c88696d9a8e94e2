// The licence agreement shown before the start dialog appears.
#pragma once

#include <windows.h>

// 1 when accepted (or when the script has no licence: the dialog then closes before it is shown), 0 declined.
INT_PTR RunLicenseDialog();
