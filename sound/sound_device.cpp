#include "sound/sound_device.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Read by the audio callback.
std::atomic<bool> theDisabled{false};
std::atomic<bool> theMuted{false};
std::atomic<bool> theRunning{false};

SDL_AudioDeviceID theDevice = 0;

void mixSilence(void*, Uint8* stream, int length) {
    std::memset(stream, 0, std::size_t(length));
}

// A sound server's socket, or an ALSA playback device: something the audio back ends can open.
bool hasSoundOutput() {
    namespace fs = std::filesystem;
    std::error_code error;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"))
        for (const char* socket : {"pulse/native", "pipewire-0"})
            if (fs::exists(fs::path(runtime) / socket, error))
                return true;
    for (const fs::directory_entry& entry : fs::directory_iterator("/dev/snd", error)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("pcm", 0) == 0 && name.back() == 'p')
            return true;
    }
    return false;
}

} // namespace

bool soundDisabled() {
    return theDisabled;
}

void setSoundDisabled(bool disabled) {
    theDisabled = disabled;
}

bool soundMuted() {
    return theMuted;
}

void setSoundMuted(bool muted) {
    theMuted = muted;
}

bool soundRunning() {
    return theRunning;
}

void setSoundRunning(bool running) {
    theRunning = running;
}

void initSoundDevice(SDL_Window*, int sampleRate, int bits, int channels) {
    theRunning = true;
    theMuted = false;
    if (theDisabled || theDevice != 0)
        return;
    // Without a sound card the run plays silence through SDL's null back end, rather than
    // letting every back end probe for hardware and complain on the console.
    if (!std::getenv("SDL_AUDIODRIVER") && !hasSoundOutput())
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::printf("WARNING: sound device: %s\n", SDL_GetError());
        return;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = sampleRate;
    wanted.format = bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    wanted.channels = Uint8(channels);
    wanted.samples = 1024;
    wanted.callback = mixSilence;
    theDevice = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (theDevice == 0) {
        std::printf("WARNING: sound device: %s\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    SDL_PauseAudioDevice(theDevice, 0);
}

bool isSoundDeviceOpen() {
    return theDevice != 0;
}

void closeSoundDevice() {
    if (theDevice == 0)
        return;
    SDL_CloseAudioDevice(theDevice);
    theDevice = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void releaseSoundSamples() {}

void markVirtualSoundsForUpdate() {}

void updateSoundEmitters(float, float) {}
