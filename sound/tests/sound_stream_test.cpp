#include "lang/random.h"
#include "sound/packets_box.h"
#include "sound/sound_buffer.h"
#include "sound/sound_device.h"
#include "sound/sound_stream.h"
#include "sound/stream_mixer.h"
#include "sound/stream_output.h"
#include "testing/fatal_capture.h"
#include "testing/output_capture.h"
#include "testing/scoped_environment.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

float theTimeScale = 1.0f;
float theMaxTimeScale = 16.0f;

// A stream with a device: the offscreen capture, opened in a folder of the test's own. The
// refill thread runs but stays idle unless the capture is pulled, so a test may move the play
// cursor by hand and refill on its own thread.
class SoundStream : public FatalReportTest {
protected:
    SoundStream() : _capture("QUILL_AUDIO_CAPTURE", (_folder / "stream.wav").string()) {
        theTimeScale = 1.0f;
        theMaxTimeScale = 16.0f;
        setStreamHooks({[] { return theTimeScale; }, [] { return theMaxTimeScale; }, nullptr});
        publishStreamTimeScale();
        initSoundDevice(nullptr, 44100, 16, 2);
    }
    ~SoundStream() override {
        _mixer.reset();
        stdoutOf([] { closeSoundDevice(); });
        setStreamHooks({});
        publishStreamTimeScale();
        setSoundInitialised(false);
    }

    eStreamMixer& mixer() {
        if (!_mixer) {
            _mixer = std::make_unique<eStreamMixer>();
            _mixer->init(32000);
        }
        return *_mixer;
    }
    eSoundStream& stream() { return *mixer().stream(); }

    // 25 packets of one value on the left and its negative on the right.
    void feed(ePacketsBox& box, std::int16_t value) {
        std::vector<std::int16_t> left(std::size_t(box.inputSize()), value);
        std::vector<std::int16_t> right(left.size(), std::int16_t(-value));
        for (int k = 0; k < box.outputSize() / box.inputSize(); ++k) {
            box.writePacket(left.data(), right.data());
            box.advanceWrite();
        }
    }

    TemporaryFolder _folder;
    ScopedEnvironment _capture;
    std::unique_ptr<eStreamMixer> _mixer;
};

// Which halves of a buffer hold the value: "first", "second", "both" or "none".
std::string halvesHolding(const eStreamChannelBuffer& buffer, std::int16_t value) {
    auto holds = [&](std::uint32_t from) {
        for (std::uint32_t i = from; i < from + 6400; ++i)
            if (buffer.sample(i) != value)
                return false;
        return true;
    };
    bool first = holds(0);
    bool second = holds(6400);
    return first && second ? "both" : first ? "first" : second ? "second" : "none";
}

TEST_F(SoundStream, RefillWritesTheHalfThatIsNotPlaying) {
    struct Case {
        std::uint32_t cursor;
        const char* half;
    };
    const Case cases[] = {
        {6400, "second"}, {19200, "first"}, {12800, "second"}, {12801, "first"}, {5, "second"}};
    ASSERT_TRUE(stream().hasDevice());
    ASSERT_TRUE(stream().hasThread());
    ePacketsBox box(6400, 256, 128);
    mixer().addSource(&box);
    std::int16_t value = 100;
    for (const Case& c : cases) {
        mixer().pause(); // both whole buffers silent
        feed(box, ++value);
        stream().leftBuffer()->setPlayCursor(c.cursor);
        refillStream(mixer());
        EXPECT_EQ(halvesHolding(*stream().leftBuffer(), value), c.half) << "cursor " << c.cursor;
        EXPECT_EQ(halvesHolding(*stream().rightBuffer(), std::int16_t(-value)), c.half)
            << "cursor " << c.cursor;
        EXPECT_EQ(halvesHolding(*stream().leftBuffer(), 0),
                  std::string(c.half) == "first" ? "second" : "first");
    }
}

TEST_F(SoundStream, WritingPastTheBufferIsFatal) {
    std::vector<std::int16_t> data(6400);
    std::string message = fatalMessage([&] { stream().write(data.data(), 12801, 12800, true); });
    EXPECT_NE(message.find("(size + offset > length)"), std::string::npos) << message;
    stream().write(data.data(), 12800, 12800, false); // exactly to the end is fine
}

TEST_F(SoundStream, VolumeMapsAmplitudeToHundredthsOfADecibel) {
    struct Case {
        float volume;
        std::int32_t mB;
    };
    const Case cases[] = {{1.0f, -31}, {0.6f, -477}, {0.5f, -637}, {0.0002f, -7477}};
    for (const Case& c : cases) {
        stream().setVolume(c.volume);
        EXPECT_EQ(stream().leftBuffer()->volume(), c.mB) << c.volume;
        EXPECT_EQ(stream().rightBuffer()->volume(), c.mB) << c.volume;
    }
}

TEST_F(SoundStream, NearZeroVolumeDrawsFromTheSharedGenerator) {
    std::uint32_t seed = randomSeed;
    std::set<std::int32_t> seen;
    for (float volume : {0.0f, 0.0001f, 0.0f, 0.00005f, 0.0f, 0.0f, 0.0f, 0.0f}) {
        std::uint32_t before = randomSeed;
        stream().setVolume(volume);
        EXPECT_NE(randomSeed, before) << "one draw per call";
        std::int32_t mB = stream().leftBuffer()->volume();
        EXPECT_GE(mB, -9998);
        EXPECT_LE(mB, -9989);
        EXPECT_EQ(stream().rightBuffer()->volume(), mB);
        seen.insert(mB);
    }
    EXPECT_GT(seen.size(), 1u) << "not silence, and not the same value each time";
    randomSeed = seed;
}

TEST_F(SoundStream, FollowsTheTimeScaleOnlyDuringCutscenes) {
    ePacketsBox box(6400, 256, 128);
    mixer().addSource(&box);
    struct Step {
        float maxScale, scale;
        std::uint32_t hz;
    };
    const Step steps[] = {
        {16.0f, 0.5f, 32000}, {4.0f, 0.5f, 16000}, {4.0f, 2.0f, 64000}, {16.0f, 2.0f, 32000}};
    for (const Step& s : steps) {
        theMaxTimeScale = s.maxScale;
        theTimeScale = s.scale;
        mixer().postUpdate(1.0f / 30);
        refillStream(mixer());
        EXPECT_EQ(stream().leftBuffer()->frequency(), s.hz) << s.maxScale << " " << s.scale;
        EXPECT_EQ(stream().rightBuffer()->frequency(), s.hz);
    }
    theMaxTimeScale = 4.0f;
    theTimeScale = 0.5f;
    refillStream(mixer());
    EXPECT_EQ(stream().leftBuffer()->frequency(), 32000u) << "the scale is taken on the main thread's update";
}

TEST_F(SoundStream, MusicRisesFromSilenceOverTenSecondsAfterResume) {
    mixer().resume();
    EXPECT_FALSE(mixer().isPaused());
    EXPECT_LE(stream().leftBuffer()->volume(), -9989) << "resume starts from silence";
    mixer().setVolume(1.0f);
    struct Point {
        int second;
        std::int32_t mB;
    };
    const Point points[] = {{5, -637}, {6, -477}, {10, -31}, {12, -31}};
    int second = 0;
    for (const Point& p : points) {
        for (; second < p.second; ++second)
            mixer().postUpdate(1.0f);
        EXPECT_EQ(stream().leftBuffer()->volume(), p.mB) << "after " << p.second << " s";
    }
    mixer().pause();
    mixer().postUpdate(1.0f);
    EXPECT_EQ(mixer().fade(), 0.0f);
    EXPECT_EQ(halvesHolding(*stream().leftBuffer(), 0), "both");
}

TEST_F(SoundStream, StartAndStopPlaceTheCursors) {
    EXPECT_TRUE(stream().isPlaying());
    EXPECT_EQ(stream().getPlayPosition(), 5) << "the left buffer starts at byte 5";
    EXPECT_EQ(stream().rightBuffer()->playCursor(), 0u);
    EXPECT_EQ(stream().leftBuffer()->pan(), -10000);
    EXPECT_EQ(stream().rightBuffer()->pan(), 10000);
    mixer().stop();
    EXPECT_FALSE(stream().isPlaying());
    EXPECT_FALSE(isStreamActive());
    EXPECT_EQ(stream().getPlayPosition(), 0);
    mixer().resume();
    EXPECT_TRUE(isStreamActive());
    EXPECT_EQ(stream().getPlayPosition(), 5);
}

// At 22050 Hz against a 44100 Hz output the cursor moves exactly one byte per output frame.
TEST(StreamChannelBuffer, CursorWrapsAndNotifiesAtItsOffsets) {
    std::binary_semaphore event(0);
    eStreamChannelBuffer buffer(25600, 22050);
    buffer.setNotifications({6400, 19200}, &event);
    std::vector<std::int16_t> ramp(12800);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = std::int16_t(i);
    ASSERT_TRUE(buffer.write(0, ramp.data(), 25600));
    EXPECT_FALSE(buffer.write(12801, ramp.data(), 12800));
    buffer.setPlayCursor(5);
    struct Step {
        std::uint32_t frames, cursor;
        int notifications;
        std::int16_t firstSample;
    };
    const Step steps[] = {
        {6394, 6399, 0, 2},         // byte 5 reads as sample 2
        {1, 6400, 1, 3199},         // reaching the offset is passing it
        {12800, 19200, 1, 3200},    //
        {6400, 0, 0, 9600},         // wraps over 25600
        {25600 + 6400, 6400, 3, 0}, // a whole turn and a quarter: 6400, 19200, 6400
    };
    for (const Step& s : steps) {
        std::vector<std::int16_t> samples(s.frames);
        int notified = 0;
        buffer.advance(s.frames, 44100, samples.data(), [&] { ++notified; });
        EXPECT_EQ(buffer.playCursor(), s.cursor);
        EXPECT_EQ(notified, s.notifications) << "to " << s.cursor;
        EXPECT_EQ(samples[0], s.firstSample) << "to " << s.cursor;
    }
}

TEST_F(SoundStream, ChannelsAreHeardOnTheirOwnSides) {
    std::vector<std::int16_t> left(12800, 1000);
    std::vector<std::int16_t> right(12800, -2000);
    stream().write(left.data(), 0, 25600, true);
    stream().write(right.data(), 0, 25600, false);
    stream().leftBuffer()->setVolume(0);
    stream().rightBuffer()->setVolume(0);
    std::vector<std::int32_t> sums(2 * 100, 7);
    stream().mixInto(sums.data(), 100, 44100);
    EXPECT_EQ(sums[0], 1007);
    EXPECT_EQ(sums[1], -1993);
    EXPECT_EQ(sums[198], 1007);
    EXPECT_EQ(sums[199], -1993);
    mixer().stop();
    std::vector<std::int32_t> quiet(2 * 100, 7);
    stream().mixInto(quiet.data(), 100, 44100);
    EXPECT_EQ(quiet, std::vector<std::int32_t>(200, 7)) << "a stopped stream adds nothing";
}

TEST(SoundStreamWithoutDevice, HasNoThreadAndDoesNothing) {
    setNoSoundDevice(true);
    int threads = soundStreamThreadsStarted();
    {
        eStreamMixer mixer;
        mixer.init(32000);
        EXPECT_EQ(soundStreamThreadsStarted(), threads);
        ASSERT_NE(mixer.stream(), nullptr);
        EXPECT_FALSE(mixer.stream()->hasDevice());
        EXPECT_FALSE(mixer.stream()->hasThread());
        std::uint32_t seed = randomSeed;
        mixer.stream()->setVolume(0.0f);
        EXPECT_EQ(randomSeed, seed);
        std::vector<std::int16_t> data(6400);
        mixer.stream()->write(data.data(), 12801, 12800, true); // no buffer, nothing checked
        EXPECT_EQ(mixer.stream()->getPlayPosition(), 0);
        mixer.resume();
        mixer.stop();
    } // the destruction does not wait for a thread that never was
    setNoSoundDevice(false);
}

// A producer of a deterministic signal, fed the way the music driver feeds its output.
class RampClient : public eIStreamOutputClient {
public:
    int next = 0;
    bool fill(std::int16_t* left, std::int16_t* right, int bytes) override {
        for (int i = 0; i < bytes / 2; ++i, ++next) {
            left[i] = std::int16_t((next * 37) % 20000 - 10000);
            right[i] = std::int16_t((next * 11) % 16000 - 8000);
        }
        return true;
    }
};

// Pulls three seconds of capture with the stream playing a ramp at full volume; the printed
// report carries the capture's CRC-32.
std::string captureRun(const std::string& path) {
    ScopedEnvironment capture("QUILL_AUDIO_CAPTURE", path);
    initSoundDevice(nullptr, 44100, 16, 2);
    RampClient client;
    eStreamOutputWin32 output(&client);
    std::string report;
    {
        eStreamMixer mixer;
        mixer.init(32000);
        output.setMixer(&mixer);
        mixer.addSource(&output.box());
        output.unmute(true);
        output.resetForFirstBlock();
        mixer.setVolume(1.0f);
        for (int frame = 0; frame < 90; ++frame) {
            output.pump();
            mixer.postUpdate(1.0f / 30);
            advanceAudioCapture(1.0f / 30);
        }
        EXPECT_GT(output.box().taken(), 25 * 10) << "the thread refilled";
    }
    report = stdoutOf([] { closeSoundDevice(); });
    setSoundInitialised(false);
    return report;
}

TEST(SoundStreamCapture, IsTheSameOnEveryRun) {
    TemporaryFolder folder;
    std::string first = captureRun((folder / "a.wav").string());
    std::string second = captureRun((folder / "b.wav").string());
    EXPECT_NE(first.find("INFO: audio capture 132300 frames, CRC-32 "), std::string::npos) << first;
    EXPECT_EQ(first, second);

    // The stream is heard: past the first refill the capture is not silent.
    std::ifstream wave(folder / "a.wav", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(wave)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 44u + 132300u * 4u);
    int loud = 0;
    for (std::size_t at = 44 + 44100 * 4; at + 1 < bytes.size(); at += 2)
        loud += std::abs(std::int16_t(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8)) > 100;
    EXPECT_GT(loud, 44100);
}

// The three threads of a playing stream at once: this one feeding, fading, pausing and resuming,
// the refill thread, and a device thread pulling the mix (the pull waits for each refill, as the
// capture does). Run under ThreadSanitizer in CI; here it must end with the packets taken.
TEST(SoundStreamThreads, ShareTheStreamWithoutLocks) {
    TemporaryFolder folder;
    ScopedEnvironment capture("QUILL_AUDIO_CAPTURE", (folder / "threads.wav").string());
    initSoundDevice(nullptr, 44100, 16, 2);
    RampClient client;
    eStreamOutputWin32 output(&client);
    {
        eStreamMixer mixer;
        mixer.init(32000);
        output.setMixer(&mixer);
        mixer.addSource(&output.box());
        output.resetForFirstBlock();
        while (output.box().filled() < 100)
            output.pump();
        std::atomic<bool> done{false};
        std::thread device([&] {
            std::vector<std::int16_t> out(2 * 1024);
            for (int block = 0; block < 200; ++block)
                mixSoundBuffers(out.data(), 1024);
            done = true;
        });
        for (int round = 1; !done; ++round) {
            output.pump();
            mixer.setVolume(1.0f);
            mixer.postUpdate(1.0f / 30);
            if (round % 50 == 0)
                mixer.pause();
            if (round % 50 == 25)
                mixer.resume();
            std::this_thread::yield();
        }
        device.join();
        EXPECT_GE(output.box().taken(), 25);
        output.setMixer(nullptr);
    }
    stdoutOf([] { closeSoundDevice(); });
    setSoundInitialised(false);
}

// SDL's silent driver runs its callback on the machine's clock, which a headless run at a fixed
// step does not follow: the stream moves only with the frames, as in capture.
TEST(SoundStreamSilentOutput, MovesWithTheFramesNotWithTheDriversClock) {
    ScopedEnvironment driver("SDL_AUDIODRIVER", "dummy");
    ScopedEnvironment capture("QUILL_AUDIO_CAPTURE", std::nullopt);
    initSoundDevice(nullptr, 44100, 16, 2);
    ASSERT_TRUE(isSilentOutputOpen());
    {
        eStreamMixer mixer;
        mixer.init(32000);
        ASSERT_TRUE(mixer.stream()->hasThread());
        const int start = mixer.stream()->getPlayPosition();
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_EQ(mixer.stream()->getPlayPosition(), start);
        // 4410 frames at 44100 Hz are 3200 samples, 6400 bytes, at 32000 Hz; the notification at
        // 6400 is passed and refilled on the way.
        advanceAudioCapture(0.1f);
        EXPECT_NEAR(mixer.stream()->getPlayPosition(), start + 6400, 2);
    }
    closeSoundDevice();
    setSoundInitialised(false);
}

} // namespace
