// The one SDL audio device: 44100 Hz, signed 16-bit, stereo, pulled by SDL's callback thread,
// which asks the given mix function for each block. The only place SDL's audio is touched.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using SdlMixFunction = void (*)(std::int16_t* out, std::uint32_t frames);

// A playback device as SDL describes it; an empty name is the default output. The format is the
// device's own, which SDL converts to and from; zero channels when SDL could not say.
struct SdlAudioDevice {
    std::string name;
    int channels = 0;
    int bits = 0;
    bool described = false;
};

// Starts SDL's audio and lists the default output then every named playback device; false (with
// the reason in error) when SDL's audio cannot start. Without a sound server or card, SDL's
// silent driver is chosen so the back ends print nothing. The audio stays started until
// closeSdlAudio.
bool listSdlAudioDevices(std::vector<SdlAudioDevice>& devices, std::string& driver, const char*& error);

// Opens and starts the named device (null: the default output); false (with the reason in error)
// when it cannot be opened.
bool openSdlAudio(const char* device, SdlMixFunction mix, const char*& error);
void closeSdlAudio();
bool isSdlAudioOpen();
// The open device belongs to SDL's silent driver, whose clock is the machine's and nothing is heard.
bool isSdlAudioSilent();
