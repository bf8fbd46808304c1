// The sound device as the application shell uses it: one output (the SDL audio device, or with
// QUILL_AUDIO_CAPTURE=<file.wav> an offscreen capture pulled in step with the frames), the flags
// that switch sound off, and the loading-phase flag that allows samples to load. The flags are
// read by the audio thread, so they are atomic. Main thread only, apart from the mixer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;

// No output: samples get no buffers and play operations give the null sound. "-nosound" sets
// it before the device is opened, and the device then stays closed.
bool noSoundDevice();
void setNoSoundDevice(bool none);
// Every voice plays at volume 0.
bool silenceAll();
void setSilenceAll(bool silent);
// Set by initSoundDevice; the application's destructor clears the sample cache while it is set
// and clears it. Samples load only while it is set.
bool isSoundInitialised();
void setSoundInitialised(bool initialised);
// Set while a level loads: the only time a sample may be read.
bool isSoundLoadingPhase();
void soundLoadingBegins();
void soundLoadingEnds();

// One output the program could play through. caps: 1 mono, 2 stereo, 4 8-bit, 8 16-bit (the
// device's own format), and 0x10, 0x20, 0x40 for 11025, 22050 and 44100 Hz played at both
// depths, which SDL converts for every device.
struct SoundDeviceRecord {
    std::string description;
    std::string module; // the audio driver
    std::string name;   // empty for the default output
    std::uint32_t caps = 0;
    bool usable = false;
};

enum : std::uint32_t {
    DEVICE_MONO = 0x1,
    DEVICE_STEREO = 0x2,
    DEVICE_8BIT = 0x4,
    DEVICE_16BIT = 0x8,
    DEVICE_11025 = 0x10,
    DEVICE_22050 = 0x20,
    DEVICE_44100 = 0x40,
};

// Fills the device table, the default output first, and sets noSoundDevice unless one record is
// usable; returns the number of records. SDL's audio stays started until closeSoundDevice.
int enumSoundDevices(SDL_Window* window);
const std::vector<SoundDeviceRecord>& soundDevices();

// Sets the initialised flag and, unless "-nosound" left no device, clears silenceAll and opens
// the first usable output of the device table. The rate, bit depth and channel count are those of the output
// already (44100, 16, 2). An output that cannot be opened is reported and the program runs without sound.
void initSoundDevice(SDL_Window* window, int sampleRate, int bits, int channels);
// True while an output (device or capture) is open.
bool isSoundDeviceOpen();
// True while the output is the offscreen capture.
bool isAudioCaptureOpen();
// Closes the output; a capture writes its file and prints its frame count and CRC-32.
void closeSoundDevice();
// True while the output is SDL's silent driver: nothing is heard and its clock is the machine's.
bool isSilentOutputOpen();
// What must move in step with the game while the output is silent (the music stream): it adds
// frames of 44100 Hz stereo to interleaved sums. Null for none.
using FramePull = void (*)(void* context, std::int32_t* sums, std::uint32_t frames);
void setFramePull(FramePull pull, void* context);
// In capture, mixes the frames of this step (step x 44100, the remainder carried to the next);
// with the silent output, pulls the frame pull over them instead.
void advanceAudioCapture(float step);
// Writes interleaved 44100 Hz 16-bit stereo as a WAVE file; crc is the CRC-32 of its data.
bool writeStereoWave(const char* path, const std::vector<std::int16_t>& samples, std::uint32_t& crc);
