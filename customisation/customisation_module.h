// The customisation's start-up: its step among the game's static resources loads the three
// character banks (then checks their actor names) ahead of the layers added after it, and
// releases them when the static resources are freed. Main thread only.
#pragma once

// The asset folders whose banks load at start-up, in order.
inline constexpr const char* CUSTOMISATION_ASSET_FOLDERS[] = {
    "characters\\Girl_avatar",
    "characters\\Boy_avatar",
    "characters\\Dovid",
};

void installCustomisation();
