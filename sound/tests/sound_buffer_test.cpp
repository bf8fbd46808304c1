/*
 * Checks the software mixer by playing buffers of known 16-bit samples and inspecting the stereo
 * output. A test fills a buffer, sets pan, volume or frequency, starts it and then calls mix,
 * which renders what is playing and moves the play cursors on. mixSoundBuffers takes no buffer
 * argument, so the playing buffers are shared state, and exact values depend on no buffer of an
 * earlier test still sounding. Buffer sizes, cursors and notification positions count bytes, while
 * mix counts output frames.
 */
#include "sound/sound_buffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Builds a mono sine; each frame is one 16-bit sample, hence frames * 2 bytes. The tone loops
// without a jump when a whole number of periods fits, as with 441 Hz over one second.
std::unique_ptr<SoundBuffer> toneBuffer(std::uint32_t rate, double hz, std::uint32_t frames,
                                        double amplitude = 16000) {
    std::vector<std::int16_t> samples(frames);
    for (std::uint32_t i = 0; i < frames; ++i)
        samples[i] = std::int16_t(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)));
    auto buffer = std::make_unique<SoundBuffer>(1, rate, frames * 2);
    EXPECT_TRUE(buffer->write(0, samples.data(), frames * 2));
    return buffer;
}

// The output is interleaved left and right, so it holds two samples per frame. Successive calls
// continue where the last one stopped.
std::vector<std::int16_t> mix(std::uint32_t frames) {
    std::vector<std::int16_t> out(2 * std::size_t(frames));
    mixSoundBuffers(out.data(), frames);
    return out;
}

// Sign changes of one channel (0 left, 1 right).
int crossings(const std::vector<std::int16_t>& out, int channel) {
    int count = 0;
    // Starts at the second frame, because each sample is compared with the one two places before
    // it, in the same channel. Zero counts as positive.
    for (std::size_t i = 2 + std::size_t(channel); i < out.size(); i += 2)
        count += (out[i - 2] < 0) != (out[i] < 0);
    return count;
}

TEST(SoundMixer, PanSilencesOneSideExactly) {
    auto buffer = toneBuffer(22050, 441, 22050);
    buffer->setPan(-10000);
    buffer->play(true);
    auto out = mix(4410);
    int leftPeak = 0;
    for (std::size_t i = 0; i < out.size(); i += 2) {
        EXPECT_EQ(out[i + 1], 0) << i;
        leftPeak = std::max(leftPeak, std::abs(int(out[i])));
    }
    EXPECT_GT(leftPeak, 15000);
    // Changed while playing: the very next mix must be silent on the left from its first frame, so
    // the new pan may not fade in.
    buffer->setPan(10000);
    out = mix(441);
    for (std::size_t i = 0; i < out.size(); i += 2)
        EXPECT_EQ(out[i], 0) << i;
}

TEST(SoundMixer, VolumeFollowsTheDecibelLaw) {
    std::vector<std::int16_t> level(1000, 20000);
    SoundBuffer buffer(1, 22050, 2000);
    buffer.write(0, level.data(), 2000);
    // Volume is in hundredths of a decibel: the gain is 10^(-472/2000) = 10^-0.236, about 0.581,
    // so 20000 becomes about 11615. The level is constant, so it does not matter which frame is
    // checked.
    buffer.setVolume(-472);
    buffer.play(true);
    auto out = mix(100);
    EXPECT_NEAR(out[10], 20000 * std::pow(10.0, -0.236), 2.0);
    buffer.setVolume(-10000);
    EXPECT_EQ(mix(10)[4], 0);
    EXPECT_EQ(soundGainQ15(0), 32768);
    EXPECT_EQ(soundGainQ15(-20000), 0);
}

TEST(SoundMixer, FrequencyIsKeptAcrossRatesAndScaledByPitch) {
    auto buffer = toneBuffer(22050, 1000, 22050);
    buffer->play(true);
    // One second of output at 44100 Hz holds 1000 periods with two sign changes each, so about
    // 2000. Doubling the buffer's frequency below doubles the pitch and the count.
    int base = crossings(mix(44100), 0);
    EXPECT_NEAR(base, 2000, 2);
    buffer->setFrequency(44100);
    EXPECT_NEAR(crossings(mix(44100), 0), 2 * base, 4);
}

TEST(SoundMixer, OneShotStopsAtItsEndAndLoopsWrap) {
    auto buffer = toneBuffer(44100, 100, 1000);
    // The duplicate has a play state of its own, which is why the original still reports 0 after
    // the voice has run.
    auto voice = buffer->duplicate();
    voice->play(false);
    EXPECT_EQ(voice->status(), SOUND_STATUS_PLAYING);
    mix(500);
    EXPECT_EQ(voice->playCursor(), 1000u);
    mix(600);
    EXPECT_EQ(voice->status(), 0u);
    EXPECT_EQ(buffer->status(), 0u);
    voice->play(true);
    EXPECT_EQ(voice->status(), SOUND_STATUS_PLAYING | SOUND_STATUS_LOOPING);
    mix(1200);
    // The loop starts from the beginning again after the one-shot ended. 1200 frames pass the
    // 1000-frame end by 200, and 200 mono frames are 400 bytes.
    EXPECT_EQ(voice->playCursor(), 400u);
    voice->stop();
    EXPECT_EQ(voice->playCursor(), 400u) << "stop does not rewind";
}

TEST(SoundMixer, NotificationSignalsWhenTheCursorPasses) {
    SoundBuffer buffer(2, 44100, 4000);
    SoundEvent event;
    // A stereo frame takes 4 bytes, so the position 2000 is frame 500 of 1000. After 400 frames
    // the cursor is at 1600, after 200 more at 2400. A successful wait consumes the signal, so the
    // second one fails.
    buffer.setNotifications({2000}, &event);
    buffer.play(true);
    mix(400);
    EXPECT_FALSE(event.wait(0));
    mix(200);
    EXPECT_TRUE(event.wait(0));
    EXPECT_FALSE(event.wait(0));
    mix(1000);
    EXPECT_TRUE(event.wait(0)) << "passed again after wrapping";
}

TEST(SoundMixer, SumsClipAtTheOutput) {
    std::vector<std::int16_t> level(100, 30000);
    SoundBuffer a(1, 44100, 200), b(1, 44100, 200);
    a.write(0, level.data(), 200);
    b.write(0, level.data(), 200);
    a.play(true);
    b.play(true);
    // The sum would be 60000, which must stop at the 16-bit maximum instead of wrapping to a
    // negative value.
    EXPECT_EQ(mix(10)[0], 32767);
    // The refusal has to come before copying, since level itself holds only 200 bytes.
    EXPECT_FALSE(a.write(0, level.data(), 400)) << "larger than the buffer";
}

TEST(AudioCrc32, MatchesTheStandardCheckValue) {
    EXPECT_EQ(audioCrc32("123456789", 9), 0xCBF43926u);
}

} // namespace
