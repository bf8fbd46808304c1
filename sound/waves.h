// The WAVE reader: a whole RIFF WAVE file (PCM, 1 or 2 channels, 8 or 16 bits, an optional
// one-loop "smpl") read through the file system and converted to signed 16-bit samples at a
// target rate by linear interpolation. Chunks are found by scanning the file for their ids, the
// first match anywhere winning. Malformed files are fatal errors naming the file; a short read
// throws eFileNotFoundException. Main thread only.
#pragma once

#include "lang/string.h"

#include <cstdint>
#include <vector>

struct WaveFormat {
    std::uint16_t formatTag = 1;
    std::uint16_t channels = 1;
    std::uint32_t samplesPerSecond = 22050;
    std::uint32_t bytesPerSecond = 44100;
    std::uint16_t blockAlign = 2;
    std::uint16_t bitsPerSample = 16;
};

// The one-loop "smpl" payload, 15 little-endian words.
struct WaveSampler {
    std::uint32_t manufacturer, product, samplePeriod, unityNote, pitchFraction, smpteFormat, smpteOffset,
        loopCount, samplerData, cuePoint, loopType, loopStart, loopEnd, loopFraction, playCount;
};

struct eWave {
    eString name;
    // Mono samples, or the left and right channels of a two-channel file.
    std::vector<std::int16_t> channel;
    std::vector<std::int16_t> secondChannel;
    std::uint64_t fileSize = 0;
    // Bytes of one channel's converted data.
    std::uint64_t dataSize = 0;
    std::uint32_t targetRate = 22050;
    std::uint16_t targetBits = 16;
    WaveFormat format;
    WaveSampler sampler{};

    bool isLooped() const noexcept { return sampler.loopStart != sampler.loopEnd; }
};

// Reads and converts a file into wave. With limitRate a mono file above 22050 Hz becomes
// 22050 Hz and every other file keeps its rate; without it a mono file becomes 22050 Hz.
// Two-channel files keep their rate. Returns true.
bool readWave(eWave& wave, const char* fileName, bool limitRate);

// The same over a file image already in memory (the fuzz target and the tool).
bool readWaveImage(eWave& wave, const char* fileName, const std::uint8_t* image, std::uint64_t size,
                   bool limitRate);

// Writes the wave as a RIFF WAVE file: "fmt ", "data" (both channels interleaved when there are
// two), "smpl" when looped and, when both texts are given, a LIST INFO chunk with "ICOP" and
// "INAM". The file is replaced only once it is whole; a failure is fatal, naming the file.
void writeWave(const eWave& wave, const char* fileName, const char* copyright, const char* title);

// A wave from memory: a 16-byte PCM mono format record of 8 or 16 bits and size bytes of data,
// looped when loopStart differs from loopEnd. Other formats are fatal.
void createIndirectSample(eWave& wave, const void* data, const WaveFormat& format, std::uint32_t size,
                          std::uint32_t loopStart, std::uint32_t loopEnd);

// In-place linear resampling of a 16-bit wave to a new byte length of one channel, or to a new
// rate; the loop points follow. Both channels of a two-channel wave are resampled alike.
void resampleToLength(eWave& wave, std::uint32_t newLength);
void resampleToRate(eWave& wave, std::uint32_t newRate);

// Multiplies every sample of both channels by factor, clipped to -32700..32700.
void scaleVolume(eWave& wave, float factor);
