// The TempMode folder: a fresh folder "QuzSFX" followed by unpredictable letters in the system's temporary
// folder, extracted into and removed with everything in it at the end of the run (also after a failed,
// cancelled or fatally ended one). Only the folder this run created is ever removed, whatever the current
// folder is then called.
#pragma once

#include "platform/paths.h"

// Creates a new folder of an unpredictable name for this user alone, so that no one can choose it ahead of time
// or put anything there between the choice and the extraction. False when none can be made.
bool ChooseTempFolder(char folder[kPathSize]);
// The system's temporary folder in which ChooseTempFolder makes its folders, for a message when it cannot.
bool TempFolderBase(char folder[kPathSize]);
// Removes the folder ChooseTempFolder made, with everything inside, after leaving it; when declined is set it
// is removed only when empty. Nothing else is ever removed.
void RemoveTempFolder(bool declined);
