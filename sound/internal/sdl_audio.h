// The one SDL audio device: 44100 Hz, signed 16-bit, stereo, pulled by SDL's callback thread,
// which asks the given mix function for each block. The only place SDL's audio is touched.
#pragma once

#include <cstdint>

using SdlMixFunction = void (*)(std::int16_t* out, std::uint32_t frames);

// Opens and starts the device; false (with the reason in error) when no device can be opened.
// Without a sound server or card, SDL's silent driver is chosen so the back ends print nothing.
bool openSdlAudio(SdlMixFunction mix, const char*& error);
void closeSdlAudio();
bool isSdlAudioOpen();
