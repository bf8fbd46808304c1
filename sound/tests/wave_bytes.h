// Small WAVE files built byte by byte for the reader's tests: the chunks in order, any of them
// left out or with a size that lies.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using WaveBytes = std::vector<std::uint8_t>;

// Appends the lowest byte first: 0x1234 in 2 bytes becomes 0x34, 0x12. Higher bytes are dropped,
// and bytes must not exceed 4, the width of the value.
inline void putLe(WaveBytes& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(std::uint8_t(value >> (8 * i)));
}

// The size is written as given and not compared with the payload, which lets a test declare a
// wrong one. The id must have at least four characters.
inline void putChunk(WaveBytes& out, const char* id, const WaveBytes& payload, std::uint32_t size) {
    out.insert(out.end(), id, id + 4);
    putLe(out, size, 4);
    out.insert(out.end(), payload.begin(), payload.end());
}

struct WaveSpec {
    std::uint16_t tag = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 22050;
    std::uint16_t bits = 16;
    std::uint16_t blockAlign = 0; // 0: channels x bits / 8
    WaveBytes data;
    int loops = -1; // -1 no "smpl", else the loop count of a one-loop or two-loop chunk
    std::uint32_t loopStart = 0, loopEnd = 0;
    // From 0 up, this replaces the size in the "data" header while the payload stays whole; a
    // negative value writes the true size.
    std::int64_t dataSizeLie = -1;
    bool noFmt = false;
};

// The body is built first because the RIFF size covers "WAVE" and all the chunks. With 100 data
// bytes and no loops it is 4 + 24 + 108 = 136, and the file has 144 bytes.
inline WaveBytes makeWave(const WaveSpec& spec) {
    WaveBytes body;
    body.insert(body.end(), {'W', 'A', 'V', 'E'});
    if (!spec.noFmt) {
        WaveBytes fmt;
        std::uint16_t align =
            spec.blockAlign ? spec.blockAlign : std::uint16_t(spec.channels * spec.bits / 8);
        putLe(fmt, spec.tag, 2);
        putLe(fmt, spec.channels, 2);
        putLe(fmt, spec.rate, 4);
        putLe(fmt, spec.rate * align, 4);
        putLe(fmt, align, 2);
        putLe(fmt, spec.bits, 2);
        putChunk(body, "fmt ", fmt, 16);
    }
    putChunk(body, "data", spec.data,
             spec.dataSizeLie >= 0 ? std::uint32_t(spec.dataSizeLie) : std::uint32_t(spec.data.size()));
    if (spec.loops >= 0) {
        WaveBytes smpl;
        // Nine words, with the loop count as the eighth, make a 36-byte header, and each loop adds
        // 24 bytes. A count of 0 still gets one loop record.
        for (int i = 0; i < 7; ++i)
            putLe(smpl, 0, 4);
        putLe(smpl, std::uint32_t(spec.loops), 4);
        putLe(smpl, 0, 4);
        for (int loop = 0; loop < std::max(spec.loops, 1); ++loop)
            for (std::uint32_t word : {0u, 0u, spec.loopStart, spec.loopEnd, 0u, 0u})
                putLe(smpl, word, 4);
        putChunk(body, "smpl", smpl, std::uint32_t(smpl.size()));
    }
    WaveBytes file;
    putChunk(file, "RIFF", body, std::uint32_t(body.size()));
    return file;
}

// Gives mono 16-bit samples, two bytes each, that start at phase 0. A frequency of 0 gives
// silence.
inline WaveBytes toneData16(std::uint32_t samples, std::uint32_t rate, double hz, double amplitude = 12000) {
    WaveBytes data;
    for (std::uint32_t i = 0; i < samples; ++i)
        putLe(data, std::uint16_t(std::int16_t(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)))),
              2);
    return data;
}
