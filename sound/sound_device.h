// The sound device as the application shell uses it: one output (the SDL audio device, or with
// QUILL_AUDIO_CAPTURE=<file.wav> an offscreen capture pulled in step with the frames), the flags
// that switch sound off, and the loading-phase flag that allows samples to load. The flags are
// read by the audio thread, so they are atomic. Main thread only, apart from the mixer.
#pragma once

#include <cstdint>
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

// Sets the initialised flag and, unless "-nosound" left no device, clears silenceAll and opens
// the output. The rate, bit depth and channel count are those of the output already (44100, 16,
// 2). An output that cannot be opened is reported and the program runs without sound.
void initSoundDevice(SDL_Window* window, int sampleRate, int bits, int channels);
// True while an output (device or capture) is open.
bool isSoundDeviceOpen();
// Closes the output; a capture writes its file and prints its frame count and CRC-32.
void closeSoundDevice();
// In capture, mixes the frames of this step (step x 44100, the remainder carried to the next).
void advanceAudioCapture(float step);
// Writes interleaved 44100 Hz 16-bit stereo as a WAVE file; crc is the CRC-32 of its data.
bool writeStereoWave(const char* path, const std::vector<std::int16_t>& samples, std::uint32_t& crc);
