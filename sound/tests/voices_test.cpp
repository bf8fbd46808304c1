/*
 * Checks how voices claim slots, turn volume, pan and frequency into buffer values, and start,
 * pause and end, first on bare VirtualSound objects and then through eSound with its emitters and
 * speech callback. Samples are tones built in memory and passed through the WAVE reader. A trace
 * hook appends each traced buffer call to one global list, which the fixture empties before each
 * test. Where a test needs time to pass, it pulls frames with mixSoundBuffers instead of waiting.
 */
#include "sound/sample.h"
#include "sound/snd_emiter.h"
#include "sound/sound.h"
#include "sound/sound_device.h"
#include "sound/tests/wave_bytes.h"
#include "sound/voices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

std::vector<std::string> theCalls;

// Stores a call as its name, a space and the value, such as "SetPan -10000", so that a test can
// compare the whole sequence, order included.
void record(const char* call, std::int32_t value) {
    theCalls.push_back(std::string(call) + " " + std::to_string(value));
}

// Each call makes a new eSample, which matters to the limit counted per sample. The defaults give
// 2205 samples at 22050 Hz, or 0.1 s. Without looping, the count of -1 leaves out the "smpl"
// chunk, so the loop points given here are not written; with it, samples 0 to 100 span two periods
// of the 441 Hz tone.
eRef<eSample> makeSample(bool looped = false, std::uint32_t samples = 2205) {
    eWave wave;
    WaveSpec spec{
        .data = toneData16(samples, 22050, 441), .loops = looped ? 1 : -1, .loopStart = 0, .loopEnd = 100};
    WaveBytes bytes = makeWave(spec);
    readWaveImage(wave, "voice.wav", bytes.data(), bytes.size(), true);
    return eRef<eSample>(new eSample(wave, false, false));
}

class Voices : public ::testing::Test {
protected:
    Voices() {
        theCalls.clear();
        setVoiceCallTrace(record);
    }
    // A test's local voices are already destroyed when this runs, so their last calls still go to
    // the trace. The volume factor and the two flags outlive the test and have to be put back by
    // hand.
    ~Voices() override {
        setVoiceCallTrace(nullptr);
        setSilenceAll(false);
        setNoSoundDevice(false);
        setVoiceEffectsFactor(1.0f);
    }
    // Starts n voices on one sample and returns them all, including those refused by a limit,
    // which are merely inactive. The caller owns the voices, and destroying them frees their
    // slots.
    std::vector<std::unique_ptr<VirtualSound>> voicesOf(eSample* sample, int n) {
        std::vector<std::unique_ptr<VirtualSound>> voices;
        for (int i = 0; i < n; ++i) {
            voices.push_back(std::make_unique<VirtualSound>(nullptr, sample));
            voices.back()->start();
        }
        return voices;
    }
};

TEST_F(Voices, LimitsPerSampleAndInTotal) {
    eRef<eSample> one = makeSample();
    auto nine = voicesOf(one, 10);
    EXPECT_TRUE(nine[8]->isActive());
    EXPECT_FALSE(nine[9]->isActive()) << "the tenth start of one sample";
    EXPECT_EQ(activeVoiceCount(), 9);
    nine[0]->stop();
    nine[9]->start();
    EXPECT_EQ(nine[9]->slot(), 0) << "the lowest free slot";

    std::vector<eRef<eSample>> samples;
    std::vector<std::unique_ptr<VirtualSound>> all;
    // Nine voices are still active, and 14 samples x 9 ask for 126 more. That makes 135 for 128
    // slots, so the limit is reached within the fourteenth sample and the last voice is refused.
    for (int i = 0; i < 14; ++i) {
        samples.push_back(makeSample());
        for (auto& voice : voicesOf(samples.back(), 9))
            all.push_back(std::move(voice));
    }
    EXPECT_EQ(activeVoiceCount(), 128);
    EXPECT_FALSE(all.back()->isActive()) << "the 129th voice";
    all.clear();
    nine.clear();
    EXPECT_EQ(activeVoiceCount(), 0);
}

TEST_F(Voices, SendOnlyChangedValuesInBufferUnits) {
    eRef<eSample> sample = makeSample();
    VirtualSound voice(nullptr, sample);
    voice.setVolume(1.0f);
    EXPECT_TRUE(theCalls.empty()) << "nothing while inactive";
    voice.start();
    // The volume set before the start is not sent now: the voice begins at the lowest level and
    // stays there until a value is set while it is active.
    EXPECT_EQ(theCalls, (std::vector<std::string>{"SetVolume -10000", "Play 0"}));
    theCalls.clear();
    voice.set(1.0f, 1.0f, 2.0f);
    voice.set(1.0f, 1.0f, 2.0f);
    voice.setVolume(1.0005f);
    voice.setPan(-1.0f);
    // The repeated set and the step from 1.0 to 1.0005 send nothing. Pan changes sign on the way
    // to the buffer, so 1 becomes -10000 and -1 becomes 10000, while the factor 2 doubles the
    // sample's 22050 Hz.
    EXPECT_EQ(theCalls, (std::vector<std::string>{"SetVolume -23", "SetPan -10000", "SetFrequency 44100",
                                                  "SetPan 10000"}));
    EXPECT_EQ(voice.buffer()->volume(), -23);
    EXPECT_EQ(voice.buffer()->pan(), 10000);
    EXPECT_EQ(voice.buffer()->frequency(), 44100u);
    setSilenceAll(true);
    theCalls.clear();
    voice.setVolume(1.0f);
    EXPECT_EQ(theCalls, (std::vector<std::string>{"SetVolume -10000"}));
}

TEST(VoiceLevels, FollowTheAmplitudeLaw) {
    struct Case {
        float volume;
        // For 0.5 the law gives 10000 x ln(0.5 x 22170 / 22976) / 15.437 = -472.1, cut to -472. At
        // 0.0001 it would give about -5989, but from there down the level is -10000.
        std::int32_t level;
    } cases[] = {{1.0f, -23}, {0.5f, -472}, {0.01f, -3006}, {0.0001f, -10000}, {0.0f, -10000}};
    for (const Case& c : cases)
        EXPECT_EQ(voiceVolumeLevel(c.volume), c.level) << c.volume;
    // Just above the cut-off the law still holds and gives about -5983, so the level drops in one
    // jump, not gradually, to -10000.
    float v = 0.000101f;
    EXPECT_EQ(voiceVolumeLevel(v), std::int32_t(10000.0 * std::log(double(v) * 22170.0 / 22976.0) / 15.437));
    EXPECT_GT(voiceVolumeLevel(v), -6000);
}

TEST_F(Voices, PlayingMeansAOneShotThatHasNotEnded) {
    eRef<eSample> looped = makeSample(true);
    VirtualSound loop(nullptr, looped);
    loop.start();
    EXPECT_FALSE(loop.isPlaying()) << "a looping buffer reports false";
    // 100 samples at 22050 Hz last about 4.5 ms, so a single pull of 1000 frames is enough to
    // reach the end. The pull made during the pause must not use any of them up.
    eRef<eSample> once = makeSample(false, 100);
    VirtualSound shot(nullptr, once);
    shot.start();
    EXPECT_TRUE(shot.isPlaying());
    shot.pause();
    std::vector<std::int16_t> out(2 * 1000);
    mixSoundBuffers(out.data(), 1000);
    EXPECT_TRUE(shot.isPlaying()) << "a paused one-shot counts as playing";
    shot.resume();
    mixSoundBuffers(out.data(), 1000);
    EXPECT_FALSE(shot.isPlaying()) << "it has played to its end";
}

// Notes which sounds are handed to it for a refresh and changes nothing in them.
class CountingEmiter : public eSndEmiter {
public:
    void refreshSound(eSound* sound, float, float) override { refreshed.push_back(sound); }
    std::vector<eSound*> refreshed;
};

TEST_F(Voices, AbandonedVoicesAreRefreshedOnceAtTheFrameEnd) {
    eRef<eSample> sample = makeSample(true);
    eRef<CountingEmiter> emitter(new CountingEmiter);
    eRef<eSound> kept(new eSound(sample, emitter, nullptr));
    eRef<eSound> abandoned(new eSound(sample, emitter, nullptr));
    kept->startVoice();
    abandoned->startVoice();
    markVoicesForRefresh();
    // Applying values between the mark and the frame end counts as this frame's update, so only
    // the other sound is left for its emitter to refresh.
    kept->applyValues(1.0f);
    refreshAbandonedVoices(1.0f / 30, 0.0f);
    EXPECT_EQ(emitter->refreshed, (std::vector<eSound*>{abandoned.get()}));
}

TEST_F(Voices, WithoutADeviceSoundsStaySilent) {
    setNoSoundDevice(true);
    eRef<eSample> sample = makeSample();
    eRef<eSound> sound(new eSound(sample, static_cast<eSndEmiter*>(nullptr), nullptr));
    sound->startVoice();
    EXPECT_FALSE(sound->started());
    EXPECT_EQ(eSound::nullSound().voice(), nullptr);
    eSound::nullSound().startVoice();
    eSound::nullSound().applyValues(1.0f);
}

TEST_F(Voices, SpeechEasesTowardsItsTargetAndStopsWhenSilent) {
    eRef<eSample> sample = makeSample(true);
    eRef<eSpeechSoundCallback> speech(new eSpeechSoundCallback);
    {
        // The sound lives in this inner scope and the callback outside it, so the callback can
        // still be examined once the sound is gone.
        eRef<eSound> sound(new eSound(sample, nullptr, speech));
        sound->startVoice();
        speech->onStart(sound);
        EXPECT_TRUE(speech->playing);
        speech->targetVolume = 0.0f;
        EXPECT_TRUE(speech->onUpdate(sound, nullptr, 0, 0));
        EXPECT_FLOAT_EQ(sound->volume(), 0.85f);
        // Counts the updates that returned true, starting with the one above. 0.85^28 is about
        // 0.0106 and 0.85^29 about 0.0090, so the 29th update returns false, sets the volume to
        // exactly 0 and stops the voice.
        int updates = 1;
        while (speech->onUpdate(sound, nullptr, 0, 0))
            ++updates;
        EXPECT_EQ(updates, 28) << "0.85^n falls below 0.01 at n = 29";
        EXPECT_EQ(sound->volume(), 0.0f);
        EXPECT_FALSE(sound->voice()->isActive());
    }
    EXPECT_FALSE(speech->playing) << "released with its sound";
}

} // namespace

namespace {

// An emitter whose range is a switch.
class SwitchEmiter : public eSndEmiter {
public:
    // Fills in the same gain and pan whether in range or not; only the return value tells the
    // sound if it can be heard.
    bool computeVolumePan(eVolumePan& out, float, const eNode*) override {
        out.gain = 0.5f;
        out.pan = 0.75f;
        return inRange;
    }
    bool inRange = true;
};

// The result of update says whether to keep the sound. A looped one is kept while out of range,
// without a voice, and starts again on return; a one-shot is given up once it has played or is out
// of range.
TEST_F(Voices, SoundsStartInRangeAndEndWhenOverOrOutOfRange) {
    eRef<SwitchEmiter> emitter(new SwitchEmiter);
    eRef<eSample> looped = makeSample(true);
    eRef<eSound> loop(new eSound(looped, emitter, nullptr));
    loop->setPanOffset(0.5f);
    loop->applyNow();
    EXPECT_TRUE(loop->needsStart);
    EXPECT_TRUE(loop->update(nullptr, 0, 0, false));
    EXPECT_TRUE(loop->started());
    EXPECT_EQ(loop->voice()->buffer()->volume(), voiceVolumeLevel(0.5f));
    // 0.5 + 0.75 = 1.25 is limited to 1, which is -10000 in the buffer's reversed units.
    EXPECT_EQ(loop->voice()->buffer()->pan(), -10000) << "pan offset + pan clamped to 1";
    emitter->inRange = false;
    EXPECT_TRUE(loop->update(nullptr, 0, 0, true)) << "a looped sound out of range stops and stays";
    EXPECT_FALSE(loop->started());
    emitter->inRange = true;
    EXPECT_TRUE(loop->update(nullptr, 0, 0, true));
    EXPECT_TRUE(loop->voice()->isActive());

    eRef<eSample> once = makeSample(false, 100);
    eRef<eSound> shot(new eSound(once, emitter, nullptr));
    EXPECT_TRUE(shot->update(nullptr, 0, 0, true));
    std::vector<std::int16_t> out(2 * 1000);
    mixSoundBuffers(out.data(), 1000);
    EXPECT_FALSE(shot->update(nullptr, 0, 0, true)) << "a one-shot that has played is over";
    eRef<eSound> far(new eSound(once, emitter, nullptr));
    emitter->inRange = false;
    EXPECT_FALSE(far->update(nullptr, 0, 0, true)) << "a one-shot out of range is over";
}

} // namespace
