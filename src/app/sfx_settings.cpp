#include "app/sfx_settings.h"

SfxSettings sfxSettings;
