/*
 * Chooses where the mix goes and keeps the sound system's global flags. Opening either starts an
 * in-memory capture, when an environment variable names a file, or hands mixSoundBuffers to the
 * first usable SDL output. A real output asks for frames itself, whereas a capture grows only
 * through advanceAudioCapture and reaches disk in closeSoundDevice. When the output is a silent
 * one, the same advance call drives just the frame pull.
 */
#include "sound/sound_device.h"

#include "sound/internal/sdl_audio.h"
#include "sound/sound_buffer.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The flags are atomic so that any thread may read them; the capture and the device list below
// have no such protection.
std::atomic<bool> theNoDevice{false};
std::atomic<bool> theSilence{false};
std::atomic<bool> theInitialised{false};
std::atomic<bool> theLoadingPhase{false};

struct Capture {
    bool open = false;
    std::string path;
    std::vector<std::int16_t> frames;
    // Fraction of a frame left over from earlier steps, always below 1.
    double carry = 0.0;
};

Capture theCapture;
FramePull theFramePull = nullptr;
void* theFramePullContext = nullptr;
double theFramePullCarry = 0.0;
std::vector<SoundDeviceRecord> theDevices;
const char* theDeviceError = "";

SoundDeviceRecord recordOf(const SdlAudioDevice& device, const std::string& driver) {
    SoundDeviceRecord record{device.name.empty() ? "default output" : device.name, driver, device.name, 0,
                             true};
    // Channel and sample-size bits are set only for a device that reported its format; the three
    // rates are set regardless.
    if (device.described) {
        record.caps |= device.channels >= 2 ? DEVICE_STEREO : DEVICE_MONO;
        record.caps |= device.bits >= 16 ? DEVICE_16BIT : DEVICE_8BIT;
    }
    record.caps |= DEVICE_11025 | DEVICE_22050 | DEVICE_44100;
    return record;
}

// Writes the low byte first, as RIFF needs on any host: 44100 in 4 bytes becomes 44 AC 00 00.
void putWord(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(std::uint8_t(value >> (8 * i)));
}

// The frame pull over step seconds of 44100 Hz frames, into sums nobody hears.
void pullFrames(float step) {
    // Carrying the fraction stops drift: steps of 1/64 s are 689.0625 frames each, so 689 are
    // pulled and every sixteenth step pulls 690.
    theFramePullCarry += double(step) * MIX_RATE;
    auto frames = std::uint32_t(theFramePullCarry);
    theFramePullCarry -= frames;
    // underSoundMixLock takes a plain function pointer, so the lambda cannot capture and the count
    // travels through the context.
    struct Pull {
        std::uint32_t frames;
    } pull{frames};
    underSoundMixLock(
        [](void* raw) {
            constexpr std::uint32_t BLOCK = 1024;
            std::int32_t sums[2 * BLOCK];
            for (std::uint32_t left = static_cast<Pull*>(raw)->frames; left > 0 && theFramePull;) {
                std::uint32_t n = std::min(left, BLOCK);
                std::fill(sums, sums + 2 * n, 0);
                theFramePull(theFramePullContext, sums, n);
                left -= n;
            }
        },
        &pull);
}

void writeCapture() {
    std::uint32_t crc = 0;
    if (!writeStereoWave(theCapture.path.c_str(), theCapture.frames, crc))
        std::printf("WARNING: audio capture: cannot write \"%s\"\n", theCapture.path.c_str());
    std::printf("INFO: audio capture %u frames, CRC-32 %08X\n", unsigned(theCapture.frames.size() / 2),
                unsigned(crc));
    std::fflush(stdout);
}

} // namespace

bool writeStereoWave(const char* path, const std::vector<std::int16_t>& samples, std::uint32_t& crc) {
    auto dataBytes = std::uint32_t(samples.size() * 2);
    std::vector<std::uint8_t> header;
    header.insert(header.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8 leading bytes: the 44-byte header less 8 is 36, plus the
    // data.
    putWord(header, 36 + dataBytes, 4);
    header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putWord(header, 16, 4);
    putWord(header, 1, 2);
    putWord(header, 2, 2);
    putWord(header, MIX_RATE, 4);
    // Bytes per second: 4 bytes per stereo frame, so 176400.
    putWord(header, MIX_RATE * 4, 4);
    putWord(header, 4, 2);
    putWord(header, 16, 2);
    header.insert(header.end(), {'d', 'a', 't', 'a'});
    putWord(header, dataBytes, 4);
    std::vector<std::uint8_t> data(dataBytes);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        auto sample = std::uint16_t(samples[i]);
        data[2 * i] = std::uint8_t(sample);
        data[2 * i + 1] = std::uint8_t(sample >> 8);
    }
    // Covers the sample bytes alone, not the header, and is set before the file is opened, so the
    // caller gets it even when writing fails.
    crc = audioCrc32(data.data(), data.size());
    FILE* file = std::fopen(path, "wb");
    bool written = file && std::fwrite(header.data(), 1, header.size(), file) == header.size() &&
                   (data.empty() || std::fwrite(data.data(), 1, data.size(), file) == data.size());
    if (file)
        written = std::fclose(file) == 0 && written;
    return written;
}

bool noSoundDevice() {
    return theNoDevice;
}

void setNoSoundDevice(bool none) {
    theNoDevice = none;
}

bool silenceAll() {
    return theSilence;
}

void setSilenceAll(bool silent) {
    theSilence = silent;
}

bool isSoundInitialised() {
    return theInitialised;
}

void setSoundInitialised(bool initialised) {
    theInitialised = initialised;
}

bool isSoundLoadingPhase() {
    return theLoadingPhase;
}

void soundLoadingBegins() {
    theLoadingPhase = true;
}

void soundLoadingEnds() {
    theLoadingPhase = false;
}

int enumSoundDevices(SDL_Window*) {
    std::vector<SdlAudioDevice> devices;
    std::string driver;
    theDeviceError = "";
    theDevices.clear();
    if (listSdlAudioDevices(devices, driver, theDeviceError))
        for (const SdlAudioDevice& device : devices)
            theDevices.push_back(recordOf(device, driver));
    // Recomputed on each call, so listing again can clear an earlier "no device" state as well as
    // set it.
    theNoDevice = true;
    for (const SoundDeviceRecord& record : theDevices)
        if (record.usable)
            theNoDevice = false;
    return int(theDevices.size());
}

const std::vector<SoundDeviceRecord>& soundDevices() {
    return theDevices;
}

void initSoundDevice(SDL_Window* window, int, int, int) {
    // Set before any early return, so sound counts as initialised even with no device to play on.
    theInitialised = true;
    if (theNoDevice || isSoundDeviceOpen())
        return;
    theSilence = false;
    // Takes precedence over real hardware: no devices are listed or opened while capturing.
    if (const char* capture = std::getenv("QUILL_AUDIO_CAPTURE"); capture && *capture) {
        theCapture = Capture{true, capture, {}, 0.0};
        return;
    }
    enumSoundDevices(window);
    const char* error = theDeviceError;
    for (const SoundDeviceRecord& record : theDevices) {
        if (!record.usable)
            continue;
        if (openSdlAudio(record.name.empty() ? nullptr : record.name.c_str(), mixSoundBuffers, error))
            return;
        // Only the first usable device is tried; its failure is not followed by an attempt on the
        // next.
        break;
    }
    std::printf("WARNING: sound device: %s\n", *error ? error : "no output");
    // Makes later calls return early until the flag is cleared or the devices are listed again.
    theNoDevice = true;
}

bool isSoundDeviceOpen() {
    return theCapture.open || isSdlAudioOpen();
}

bool isAudioCaptureOpen() {
    return theCapture.open;
}

void closeSoundDevice() {
    if (theCapture.open) {
        writeCapture();
        // Drops the frames and the open flag, so a second close does not write the file again.
        theCapture = Capture{};
    }
    closeSdlAudio();
}

bool isSilentOutputOpen() {
    return !theCapture.open && isSdlAudioSilent();
}

void setFramePull(FramePull pull, void* context) {
    struct Values {
        FramePull pull;
        void* context;
    } values{pull, context};
    // Under the mix lock, as the stream's start and stop: a pull never sees half a change.
    underSoundMixLock(
        [](void* raw) {
            auto* v = static_cast<Values*>(raw);
            theFramePull = v->pull;
            theFramePullContext = v->pull ? v->context : nullptr;
            // A new pull starts on a whole frame instead of inheriting the previous one's
            // fraction.
            theFramePullCarry = 0.0;
        },
        &values);
}

void advanceAudioCapture(float step) {
    if (!theCapture.open && theFramePull && step > 0.0f && isSilentOutputOpen()) {
        pullFrames(step);
        return;
    }
    if (!theCapture.open || step <= 0.0f)
        return;
    // Frames follow the steps passed in, not real time, so equal steps give equal capture lengths
    // however fast the program runs.
    theCapture.carry += double(step) * MIX_RATE;
    auto frames = std::uint32_t(theCapture.carry);
    theCapture.carry -= frames;
    std::size_t at = theCapture.frames.size();
    theCapture.frames.resize(at + 2 * std::size_t(frames));
    // The pointer is taken after the resize, which may have moved the samples.
    mixSoundBuffers(theCapture.frames.data() + at, frames);
}
