#include "sound/music_driver.h"
#include "sound/packets_box.h"
#include "sound/sound_device.h"
#include "sound/sound_stream.h"
#include "sound/stream_mixer.h"
#include "sound/tests/music_samples.h"
#include "testing/file_layer_test.h"
#include "testing/output_capture.h"
#include "testing/scoped_environment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace music_samples;

// Checks each block's extra data against the fixture's pattern and counts the blocks.
class FixtureConsumer : public eIAnimSubpacketConsumer {
public:
    explicit FixtureConsumer(int extra) : extra(extra) {}
    int getAnimSubpacketSize() override { return extra; }
    void consumeAnimSubpacket(const std::uint8_t* data) override {
        for (int j = 0; j < extra; ++j)
            if (data[j] != extraByte(blocks, j)) {
                ADD_FAILURE() << "block " << blocks << " byte " << j;
                break;
            }
        ++blocks;
    }
    int extra;
    int blocks = 0;
};

class MusicDriverTest : public FileLayerTest {
protected:
    void TearDown() override { driver.stop(); }

    // Updates as the game would and takes every output packet the box has ready, as the stream
    // thread would, until samples samples of each channel are collected.
    void collect(int samples) {
        ePacketsBox& box = driver.output().box();
        for (int guard = 0; int(left.size()) < samples && guard < 10000; ++guard) {
            driver.update();
            while (box.filled() >= box.outputSize() / box.inputSize() && int(left.size()) < samples) {
                box.takeOutput();
                left.insert(left.end(), box.outputLeft(), box.outputLeft() + box.outputSize());
                right.insert(right.end(), box.outputRight(), box.outputRight() + box.outputSize());
            }
        }
    }

    eMusicDriver driver;
    std::vector<std::int16_t> left;
    std::vector<std::int16_t> right;
};

// The four silent packets a reset box starts with.
constexpr int LEAD = 4 * 256;

TEST_F(MusicDriverTest, PlaysTheShortLastBlockWithSilenceToItsEndAndLoops) {
    put("local/music/wii/test_a.raw", testA());
    driver.addTrack("test_a");
    EXPECT_EQ(driver.trackPath(0), "music/wii/test_a.raw");
    OutputCapture out(1);
    driver.play(0);
    EXPECT_EQ(out.finish(), "INFO: eMusicDriver::play(): music/wii/test_a.raw\n");
    collect(LEAD + 4 * CHANNEL_SAMPLES + 100);

    // 7232 bytes of the third block are its first 3616 left samples; the rest of it is silence.
    auto expectedLeft = [](int block, int i) {
        return block % 3 == 2 && i >= 3616 ? std::int16_t(0) : toneSample(block % 3, i, 440.0);
    };
    auto expectedRight = [](int block, int i) {
        return block % 3 == 2 ? std::int16_t(0) : std::int16_t(toneSample(block % 3, i, 440.0) / 2);
    };
    for (int i = 0; i < LEAD; ++i)
        ASSERT_EQ(left[std::size_t(i)], 0) << i;
    int wrong = 0;
    for (int block = 0; block < 4; ++block)
        for (int i = 0; i < CHANNEL_SAMPLES; ++i) {
            const std::size_t at = std::size_t(LEAD + block * CHANNEL_SAMPLES + i);
            if (left[at] != expectedLeft(block, i) || right[at] != expectedRight(block, i))
                if (++wrong < 5)
                    ADD_FAILURE() << "block " << block << " sample " << i << ": " << left[at] << "/"
                                  << right[at];
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(MusicDriverTest, AnOddSizedFilesLoneLastBytePlaysAsSilence) {
    // Every whole sample reads 0x7F7F; the lone byte would read 0x7F00 if it were taken as a sample.
    put("local/music/wii/odd.raw", Bytes(7233, 0x7F));
    driver.addTrack("odd");
    OutputCapture out(1);
    driver.play(0);
    collect(LEAD + CHANNEL_SAMPLES);
    out.finish();
    EXPECT_EQ(left[std::size_t(LEAD + 3615)], 0x7F7F);
    EXPECT_EQ(left[std::size_t(LEAD + 3616)], 0);
    EXPECT_EQ(right[std::size_t(LEAD)], 0);
}

TEST_F(MusicDriverTest, CutsceneTracksHandOverEachBlocksExtraDataOnceAndStopReading) {
    struct Case {
        const char* what;
        int blocks;
        int extra;
        int tail; // bytes of a torn block after the whole ones
        int delivered;
        bool warned;
    };
    const Case cases[] = {
        {"the fixture", FIXTURE_BLOCKS, FIXTURE_EXTRA, 0, FIXTURE_BLOCKS, false},
        {"the largest extra data", 2, eMusicDriver::MAX_EXTRA_SIZE, 0, 2, false},
        {"a torn last block", 3, 512, 100, 3, true},
        {"audio only", 2, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes track = cutsceneTrack(c.blocks, c.extra);
        track.insert(track.end(), std::size_t(c.tail), 1);
        put("local/voices/en/cut.raw", track);
        FixtureConsumer consumer(c.extra);
        OutputCapture out(1);
        driver.playWithConsumer("voices\\en\\cut.raw", &consumer);
        EXPECT_EQ(driver.current(), -1);
        collect(LEAD + (c.blocks + 3) * CHANNEL_SAMPLES);
        EXPECT_EQ(consumer.blocks, c.delivered);
        EXPECT_TRUE(driver.hasEnded());
        EXPECT_EQ(driver.blocksRead(), c.blocks + (c.tail > 0));
        EXPECT_EQ(out.finish().find("the last block is short; its extra data is left out") !=
                      std::string::npos,
                  c.warned);
        driver.stop();
        EXPECT_FALSE(driver.isPlaying());
        EXPECT_EQ(driver.consumer(), nullptr);
        left.clear();
        right.clear();
    }
}

TEST_F(MusicDriverTest, AConsumerAskingMoreThanAReadBufferHoldsIsAnErrorNamingTheCutscene) {
    put("local/voices/en/cut.raw", cutsceneFixture());
    FixtureConsumer consumer(eMusicDriver::MAX_EXTRA_SIZE + 1);
    EXPECT_EQ(fatalMessage([&] { driver.playWithConsumer("voices\\en\\cut.raw", &consumer); }),
              "voices\\en\\cut.raw: 32769 extra bytes per block; a read buffer holds at most 32768.");
    EXPECT_FALSE(driver.isPlaying());
}

TEST_F(MusicDriverTest, PlayResumesWhereTheTrackStoppedAndStartsOverAfterRewindAll) {
    put("local/music/wii/test_a.raw", testA());
    put("local/music/wii/test_b.raw", testB());
    driver.addTrack("test_a");
    driver.addTrack("test_b");
    OutputCapture out(1);
    driver.play(0);
    for (int i = 0; i < 2; ++i)
        driver.update();
    driver.stop();
    EXPECT_EQ(driver.current(), -1);
    // Two blocks were read: the track goes on with its third.
    EXPECT_EQ(driver.savedPosition(0), 2 * AUDIO_BYTES);

    auto firstSample = [&](int index) {
        left.clear();
        right.clear();
        driver.play(index);
        collect(LEAD + 2);
        return left[std::size_t(LEAD + 1)];
    };
    EXPECT_EQ(firstSample(0), toneSample(2, 1, 440.0));
    driver.stop();
    EXPECT_EQ(firstSample(1), toneSample(0, 1, 330.0));
    driver.rewindAll();
    EXPECT_EQ(driver.savedPosition(0), 0);
    EXPECT_EQ(firstSample(0), toneSample(0, 1, 440.0));
    EXPECT_EQ(driver.current(), 0);

    // No track behind the index: nothing changes.
    driver.play(-1);
    driver.play(2);
    EXPECT_EQ(driver.current(), 0);
    out.finish();
}

TEST_F(MusicDriverTest, AMissingTrackStopsTheMusicWithoutAWarning) {
    put("local/music/wii/test_a.raw", testA());
    driver.addTrack("test_a");
    driver.addTrack("nowhere");
    OutputCapture out(1);
    driver.play(0);
    ASSERT_TRUE(driver.isPlaying());
    // Levels without music name a track that is not there: that is silence, not a fault.
    driver.play(1);
    const std::string printed = out.finish();
    EXPECT_NE(printed.find("INFO: eMusicDriver::play(): music/wii/nowhere.raw\n"), std::string::npos)
        << printed;
    EXPECT_EQ(printed.find("WARNING"), std::string::npos) << printed;
    EXPECT_FALSE(driver.isPlaying());
    EXPECT_EQ(driver.current(), -1);
    std::vector<std::int16_t> l(256, 5), r(256, 5);
    EXPECT_TRUE(driver.fill(l.data(), r.data(), 512));
    EXPECT_EQ(l[0], 0);
    EXPECT_EQ(r[255], 0);
}

TEST_F(MusicDriverTest, FillGivesNothingBeforeTheFirstBlockSoThePumpStops) {
    put("local/music/wii/test_a.raw", testA());
    driver.addTrack("test_a");
    OutputCapture out(1);
    std::vector<std::int16_t> l(256, 5), r(256, 5);
    // Without a file the output is fed silence.
    EXPECT_TRUE(driver.fill(l.data(), r.data(), 512));
    EXPECT_EQ(l[0], 0);
    driver.play(0);
    l.assign(256, 5);
    EXPECT_FALSE(driver.fill(l.data(), r.data(), 512));
    EXPECT_EQ(l[255], 0);
    EXPECT_EQ(r[0], 0);
    driver.output().pump();
    EXPECT_EQ(driver.output().box().filled(), 4) << "only the reset's silent packets";
    driver.update();
    EXPECT_EQ(driver.output().box().filled(), 4 + 16);
    out.finish();
}

TEST_F(MusicDriverTest, PositionCountsPacketsTakenAndBlocksRead) {
    put("local/music/wii/test_a.raw", testA());
    driver.addTrack("test_a");
    OutputCapture out(1);
    driver.play(0);
    EXPECT_EQ(driver.getPosition().read, 0.0f);
    collect(3 * 6400);
    // The first output packet was taken after the counters restarted with the first block.
    EXPECT_FLOAT_EQ(driver.getPosition().taken, 3 * 25 * 256 / 32000.0f);
    EXPECT_FLOAT_EQ(driver.getPosition().read, float(driver.blocksRead()) * 0.128f);
    out.finish();
}

// Without a stream thread to take them (no mixer, or one without a device), the packets are taken
// in step with the frames' time, so a cutscene's data arrives as the game advances.
TEST_F(MusicDriverTest, WithoutAStreamThreadTheFramesTimeTakesThePackets) {
    put("local/music/wii/test_a.raw", testA());
    driver.addTrack("test_a");
    struct Case {
        const char* what;
        float seconds; // per frame
        bool muted;
        float taken; // seconds after 90 frames
    };
    const Case cases[] = {
        {"real time", 1.0f / 30.0f, false, 3.0f},
        {"half speed", 1.0f / 60.0f, false, 1.4f},
        {"muted", 1.0f / 30.0f, true, 0.0f},
    };
    eStreamMixer deviceless;
    deviceless.init(32000);
    ASSERT_FALSE(deviceless.stream()->hasThread());
    driver.attachMixer(&deviceless);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OutputCapture out(1);
        driver.rewindAll();
        driver.play(0);
        if (c.muted)
            driver.mute();
        for (int frame = 0; frame < 90; ++frame)
            driver.frameStep(c.seconds);
        EXPECT_FLOAT_EQ(driver.getPosition().taken, c.taken);
        driver.stop();
        out.finish();
    }
    driver.attachMixer(nullptr);
}

// With SDL's silent driver the stream thread refills as the frames move the stream, never on the
// machine's clock: a cutscene track's blocks arrive with the game's time, the same on every run.
TEST_F(MusicDriverTest, OnTheSilentOutputACutsceneTrackKeepsInStepWithTheFrames) {
    ScopedEnvironment silent("SDL_AUDIODRIVER", "dummy");
    ScopedEnvironment capture("QUILL_AUDIO_CAPTURE", std::nullopt);
    initSoundDevice(nullptr, 44100, 16, 2);
    ASSERT_TRUE(isSilentOutputOpen());
    put("local/voices/en/cut.raw", cutsceneTrack(40, FIXTURE_EXTRA));
    auto run = [&] {
        eStreamMixer mixer;
        mixer.init(32000);
        EXPECT_TRUE(mixer.stream()->hasThread());
        driver.attachMixer(&mixer);
        FixtureConsumer consumer(FIXTURE_EXTRA);
        driver.playWithConsumer("voices\\en\\cut.raw", &consumer);
        for (int frame = 0; frame < 60; ++frame) {
            driver.frameStep(1.0f / 30.0f);
            mixer.postUpdate(1.0f / 30.0f);
            advanceAudioCapture(1.0f / 30.0f);
        }
        const std::pair<int, float> seen{consumer.blocks, driver.getPosition().taken};
        driver.stop();
        driver.attachMixer(nullptr);
        return seen;
    };
    const std::pair<int, float> first = run();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(run(), first);
    // Two seconds of frames: the refills of two seconds of sound, and the data a box and two
    // read buffers ahead of them.
    EXPECT_GE(first.second, 1.6f);
    EXPECT_LE(first.second, 2.0f);
    EXPECT_LE(first.first, int(first.second / eMusicDriver::BLOCK_SECONDS) + 11);
    closeSoundDevice();
    setSoundInitialised(false);
}

TEST(MusicDriverCutsceneName, ComesFromTheInstalledHook) {
    EXPECT_STREQ(playingCutsceneName(), "");
    setCutsceneNameHook([] { return "rtc01"; });
    EXPECT_STREQ(playingCutsceneName(), "rtc01");
    setCutsceneNameHook(nullptr);
    EXPECT_STREQ(playingCutsceneName(), "");
}

} // namespace
