/*
 * Defines the shared settings object, sound on and volumes full.
 */
#include "sound/sound_settings.h"

SoundSettings theSoundSettings;
