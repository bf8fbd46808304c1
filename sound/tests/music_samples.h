// The sample music tracks as bytes, shared by their build-time generator (tools/music_gen), the
// driver's tests, its fuzz target and its benchmark. A raw track is blocks of 16384 audio bytes
// (4096 left samples, then 4096 right ones, 16-bit big-endian) each followed by the extra bytes of
// a cutscene track. Block k of a tone track sounds a tone that rises with k, the right channel at
// half the left's amplitude, so that blocks and channels are told apart; a cutscene fixture's
// extra data names its block and carries a pattern derived from it.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace music_samples {

using Bytes = std::vector<std::uint8_t>;

constexpr int AUDIO_BYTES = 16384;
constexpr int CHANNEL_SAMPLES = 4096;
constexpr int RATE = 32000;
// "test_a": two whole blocks and 7232 bytes of a third.
constexpr int TEST_A_SIZE = 40000;
// "test_b": three whole blocks.
constexpr int TEST_B_SIZE = 3 * AUDIO_BYTES;
constexpr int FIXTURE_EXTRA = 512;
constexpr int FIXTURE_BLOCKS = 6;

// The left sample i of block k of a tone track with the given base pitch.
inline std::int16_t toneSample(int block, int i, double basePitch) {
    const double pitch = basePitch * (1.0 + 0.25 * block);
    const double phase = 2.0 * 3.14159265358979323846 * pitch * double(block * CHANNEL_SAMPLES + i) / RATE;
    return std::int16_t(std::lround(8000.0 * std::sin(phase)));
}

inline void putBig(Bytes& out, std::int16_t value) {
    out.push_back(std::uint8_t(std::uint16_t(value) >> 8));
    out.push_back(std::uint8_t(std::uint16_t(value)));
}

// One block's audio: the tone on the left, half of it on the right.
inline void appendToneBlock(Bytes& out, int block, double basePitch) {
    for (int i = 0; i < CHANNEL_SAMPLES; ++i)
        putBig(out, toneSample(block, i, basePitch));
    for (int i = 0; i < CHANNEL_SAMPLES; ++i)
        putBig(out, std::int16_t(toneSample(block, i, basePitch) / 2));
}

// A tone track cut to size bytes.
inline Bytes toneTrack(int size, double basePitch) {
    Bytes out;
    for (int block = 0; int(out.size()) < size; ++block)
        appendToneBlock(out, block, basePitch);
    out.resize(std::size_t(size));
    return out;
}

inline Bytes testA() {
    return toneTrack(TEST_A_SIZE, 440.0);
}

inline Bytes testB() {
    return toneTrack(TEST_B_SIZE, 330.0);
}

// Byte j of block k's extra data: "blk", the block number, then a pattern.
inline std::uint8_t extraByte(int block, int j) {
    static const char MAGIC[4] = {'b', 'l', 'k', '#'};
    if (j < 4)
        return std::uint8_t(MAGIC[j]);
    if (j < 8)
        return std::uint8_t(std::uint32_t(block) >> (8 * (j - 4)));
    return std::uint8_t(block * 31 + j * 7);
}

// A cutscene track of blocks tone blocks, each followed by extra bytes of extraByte.
inline Bytes cutsceneTrack(int blocks, int extra) {
    Bytes out;
    for (int block = 0; block < blocks; ++block) {
        appendToneBlock(out, block, 550.0);
        for (int j = 0; j < extra; ++j)
            out.push_back(extraByte(block, j));
    }
    return out;
}

inline Bytes cutsceneFixture() {
    return cutsceneTrack(FIXTURE_BLOCKS, FIXTURE_EXTRA);
}

} // namespace music_samples
