// The player's sound settings that the options screen changes and a saved game keeps: the
// sound output switch and the master effects and music volumes (0 to 1). The music manager
// applies them when it plays; until then they are only kept. Main thread only.
#pragma once

struct SoundSettings {
    bool outputOn = true;
    float effectsVolume = 1.0f;
    float musicVolume = 1.0f;
};

extern SoundSettings theSoundSettings;
