#include "sound/sound_device.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

std::atomic<bool> soundDisabled{false};
std::atomic<bool> soundMuted{false};
std::atomic<bool> soundRunning{false};

namespace {

SDL_AudioDeviceID theDevice = 0;

void mixSilence(void*, Uint8* stream, int length) {
    std::memset(stream, 0, std::size_t(length));
}

} // namespace

void initSoundDevice(SDL_Window*, int sampleRate, int bits, int channels) {
    soundRunning = true;
    soundMuted = false;
    if (soundDisabled || theDevice != 0)
        return;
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
