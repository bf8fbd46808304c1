#include "sound/internal/sdl_audio.h"

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

SDL_AudioDeviceID theDevice = 0;
SdlMixFunction theMix = nullptr;

void callback(void*, Uint8* stream, int length) {
    theMix(reinterpret_cast<std::int16_t*>(stream), std::uint32_t(length) / 4);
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

bool openSdlAudio(SdlMixFunction mix, const char*& error) {
    if (theDevice != 0)
        return true;
    if (!std::getenv("SDL_AUDIODRIVER") && !hasSoundOutput())
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return false;
    }
    theMix = mix;
    SDL_AudioSpec wanted{};
    wanted.freq = 44100;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = 1024;
    wanted.callback = callback;
    theDevice = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (theDevice == 0) {
        error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(theDevice, 0);
    return true;
}

void closeSdlAudio() {
    if (theDevice == 0)
        return;
    SDL_CloseAudioDevice(theDevice);
    theDevice = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool isSdlAudioOpen() {
    return theDevice != 0;
}
