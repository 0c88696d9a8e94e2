/*
 * Resets three globals together; pointers held in sfxSettings are not freed.
 */
#include "app/sfx_settings.h"

SfxSettings sfxSettings;

void ResetSfxSettings() {
  sfxSettings = SfxSettings{};
  runState = RunState{};
  frontEnd = FrontEndState{};
}
