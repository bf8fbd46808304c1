/*
 * Opens SDL's audio output and feeds it from a mix function the caller supplies. Listing and
 * opening share one start step, which does nothing when the audio subsystem is already up. Once
 * the device is unpaused, SDL asks for blocks from its own thread; closing shuts the device before
 * the subsystem.
 */
#include "sound/internal/sdl_audio.h"

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

SDL_AudioDeviceID theDevice = 0;
SdlMixFunction theMix = nullptr;
bool theAudioStarted = false;

// SDL counts in bytes and a frame is two 16-bit samples, so a 4096-byte block asks the mix for
// 1024 frames.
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
    // With an error code, a missing /dev/snd gives an empty walk instead of an exception.
    for (const fs::directory_entry& entry : fs::directory_iterator("/dev/snd", error)) {
        std::string name = entry.path().filename().string();
        // ALSA names its nodes like pcmC0D0p, where a final p means playback and c capture.
        if (name.rfind("pcm", 0) == 0 && name.back() == 'p')
            return true;
    }
    return false;
}

bool startAudio(const char*& error) {
    if (theAudioStarted)
        return true;
    // A driver chosen through the environment is left to SDL, even when no output is found here.
    if (!std::getenv("SDL_AUDIODRIVER") && !hasSoundOutput())
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return false;
    }
    theAudioStarted = true;
    return true;
}

void stopAudio() {
    if (!theAudioStarted)
        return;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    theAudioStarted = false;
}

SdlAudioDevice described(std::string name, const SDL_AudioSpec& spec) {
    return {std::move(name), spec.channels, int(SDL_AUDIO_BITSIZE(spec.format)), true};
}

} // namespace

bool listSdlAudioDevices(std::vector<SdlAudioDevice>& devices, std::string& driver, const char*& error) {
    devices.clear();
    if (!startAudio(error))
        return false;
    const char* current = SDL_GetCurrentAudioDriver();
    driver = current ? current : "";
    SDL_AudioSpec spec{};
    char* defaultName = nullptr;
    // Drivers that cannot say what the default output is still open it.
    if (SDL_GetDefaultAudioInfo(&defaultName, &spec, 0) == 0)
        devices.push_back(described("", spec));
    else
        devices.push_back({});
    // Accepts null, so this also covers a failed query.
    SDL_free(defaultName);
    const int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 0);
        if (!name)
            continue;
        if (SDL_GetAudioDeviceSpec(i, 0, &spec) == 0)
            devices.push_back(described(name, spec));
        else
            devices.push_back({name});
    }
    return true;
}

bool openSdlAudio(const char* device, SdlMixFunction mix, const char*& error) {
    // A second open keeps the running device and its first mix function.
    if (theDevice != 0)
        return true;
    if (!startAudio(error))
        return false;
    // Set before the device starts, because the callback uses it without a check.
    theMix = mix;
    SDL_AudioSpec wanted{};
    wanted.freq = 44100;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = 1024;
    wanted.callback = callback;
    // Allowing no changes makes SDL convert for the hardware, so the callback can count on 4-byte
    // frames.
    theDevice = SDL_OpenAudioDevice(device, 0, &wanted, nullptr, 0);
    if (theDevice == 0) {
        error = SDL_GetError();
        stopAudio();
        return false;
    }
    SDL_PauseAudioDevice(theDevice, 0);
    return true;
}

void closeSdlAudio() {
    if (theDevice != 0)
        SDL_CloseAudioDevice(theDevice);
    theDevice = 0;
    stopAudio();
}

bool isSdlAudioOpen() {
    return theDevice != 0;
}

bool isSdlAudioSilent() {
    const char* driver = theDevice != 0 ? SDL_GetCurrentAudioDriver() : nullptr;
    return driver && std::string(driver) == "dummy";
}
