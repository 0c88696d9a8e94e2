// The TempMode folder: a fresh folder "QuzSFX<n>" in the system's temporary folder, extracted into and removed
// with everything in it at the end of the run (also after a failed, cancelled or fatally ended one).
#pragma once

#include "platform/paths.h"

// Picks the first "QuzSFX<n>" (n from 0) that does not exist yet and creates it for this user alone, so that no
// one else can put anything there between the choice and the extraction. False when none can be made.
bool ChooseTempFolder(char folder[kPathSize]);
// When the current directory is a "QuzSFX" folder, leaves it and removes it with everything inside, unless
// declined is set. The folder ChooseTempFolder made is removed in any case when it is still empty.
void RemoveTempFolder(bool declined);
