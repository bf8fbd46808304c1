/*
 * Checks how an actor's voice line drives two jaw bones. The fixture writes one tone file into a
 * media folder and builds a scene with an emitter and an actor that carries both bones; begun()
 * then binds a speaking gadget to them. A test calls speakTag to load the sample and advance to
 * step through its loudness entries, watching the controllers' target rotations, the held sample
 * and the callback's volumes. The sound flags, the current scene and the sample cache are global,
 * so SetUp prepares them and TearDown puts them back.
 */
#include "data/lang.h"

#include "engine/scene/core/extra_ctrls.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "gadgets/actor/speaking.h"
#include "gadgets/actor/tests/actor_class_table.h"
#include "lang/msg.h"
#include "script/runtime/actor/actor.h"
#include "sound/sample.h"
#include "sound/sample_cache.h"
#include "sound/snd_emiter.h"
#include "sound/sound.h"
#include "sound/sound_device.h"
#include "sound/tests/wave_bytes.h"
#include "testing/media_folder_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Short tags are filled with zeros on the left, so 7 becomes 0007, while 12345 is kept whole and
// not cut. The empty tag gets no zeros and gives a bare .wav name.
TEST(VoiceSamplePath, PadsShortTagsToFourCharacters) {
    struct Case {
        const char* tag;
        const char* path;
    };
    const Case cases[] = {
        {"42", "voices_en\\0042.wav"},     {"7", "voices_en\\0007.wav"},    {"123", "voices_en\\0123.wav"},
        {"12345", "voices_en\\12345.wav"}, {"abcd", "voices_en\\abcd.wav"}, {"", "voices_en\\.wav"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(voiceSamplePath(eString(c.tag), eString("en")).c_str()), c.path) << c.tag;
    EXPECT_EQ(std::string(voiceSamplePath(eString("42"), eString("de")).c_str()), "voices_de\\0042.wav");
}

// An ambient emitter that starts its one-shots as a device would: the callback hears the start.
class StartingEmiter : public eSndEmiter {
public:
    StartingEmiter() : eSndEmiter(eString("&SceneAmbSndEmtr")) {}
    eSound* playOnce(eSample* sample, eSoundCallback* callback) override {
        played = sample;
        if (callback)
            callback->onStart(&eSound::nullSound());
        // With no sound returned, the gadget can learn of the start from the callback alone.
        return nullptr;
    }
    eSample* played = nullptr;
};

class FloatWriter : public eSpeechPacer {
public:
    void fitLetterTimeToVoice(float f) override { frames = f; }
    // Starts at a value no voice length can have, so a pacer that was never called cannot pass for
    // one that was told zero frames.
    float frames = -1.0f;
};

// A figure with two jaw bones in a scene with an ambient emitter, and one voice file: a second
// of loud tone (61 loudness entries, 30.5 frames).
class Speaker : public MediaFolderTest {
protected:
    void SetUp() override {
        bindActorGadgetClassTable();
        setSoundInitialised(true);
        // Tests run without a device unless they turn this off again, as the one on stopSpeaking
        // does to send the voice through the emitter.
        setNoSoundDevice(true);
        soundLoadingBegins();
        put("voices_en/0042.wav", makeWave(WaveSpec{.data = toneData16(22050, 22050, 200, 20000)}));
        scene = new eScene();
        eScene::setCurrent(scene.get());
        emitter = new StartingEmiter;
        scene->attachChild(emitter.get());
        owner = new Actor;
        owner->setName(eString("talker"));
        scene->attachChild(owner.get());
        for (int i = 0; i < 2; ++i) {
            bones[i] = new eTransform;
            bones[i]->setName(eString(i == 0 ? "jaw" : "lip"));
            owner->attachChild(bones[i].get());
        }
    }
    void TearDown() override {
        // A test may have called end itself; the owner check keeps it from running a second time.
        if (speaker && speaker->owner())
            speaker->end(owner.get(), nullptr);
        speaker = nullptr;
        eScene::setCurrent(nullptr);
        clearSampleCache();
        soundLoadingEnds();
        setSoundInitialised(false);
        setNoSoundDevice(false);
    }
    // The bone names have to be set before begin, which looks them up in the actor and is fatal on
    // a name it cannot find. An empty name leaves that slot without a controller.
    eSpeaking* begun(const char* bone1 = "jaw", const char* bone2 = "lip") {
        speaker = new eSpeaking;
        speaker->bone1Name = eString(bone1);
        speaker->bone2Name = eString(bone2);
        speaker->begin(owner.get(), nullptr);
        speaker->restart();
        return speaker.get();
    }
    // Compares exactly, since a jaw at rest is given the identity itself and not something close
    // to it. NaN compares unequal and so fails here too.
    static bool isIdentity(const eQuat& q) { return q.x == 0 && q.y == 0 && q.z == 0 && q.w == 1; }

    eRef<eScene> scene;
    eRef<StartingEmiter> emitter;
    eRef<Actor> owner;
    eRef<eTransform> bones[2];
    eRef<eSpeaking> speaker;
};

TEST_F(Speaker, TheJawFollowsTheVoiceAndRestsOverItsLastEntries) {
    eSpeaking* s = begun();
    ASSERT_NE(s->jawCtrl(0), nullptr);
    EXPECT_EQ(bones[0]->getSRPCtrl(), s->jawCtrl(0));
    EXPECT_TRUE(s->jawCtrl(0)->postRotated());
    FloatWriter writer;
    s->writer = &writer;
    s->speakTag(eString("42"));
    ASSERT_NE(s->sample(), nullptr);
    EXPECT_EQ(s->sample()->envelopeCount(), 61);
    // Two loudness entries pass in each frame, so 61 entries make 61 / 2 = 30.5 frames.
    EXPECT_FLOAT_EQ(writer.frames, 30.5f);
    // Without sound the flag alone says the actor speaks.
    EXPECT_TRUE(!s->isSpeaking());

    float peak = 0.0f;
    int updates = 0;
    // The loop ends when the gadget lets go of the sample. The cap of 100 turns a sample that is
    // never released into a failed count instead of an endless loop.
    while (s->sample() && updates < 100) {
        float position = s->envelopePos();
        float before = s->level();
        s->advance(1.0f);
        ++updates;
        peak = std::fmax(peak, s->level());
        // Fewer than ten entries left: the target is silence, so the level only falls.
        if (s->sample() && position > 50.0f) {
            EXPECT_LT(s->level(), before) << position;
        }
    }
    EXPECT_GT(peak, 0.5f);
    EXPECT_EQ(updates, 31) << "two entries a frame over 60 entries";
    EXPECT_TRUE(isIdentity(s->jawCtrl(0)->target()));
    EXPECT_TRUE(isIdentity(s->jawCtrl(1)->target()));
    EXPECT_FALSE(s->speakingFlag());
    EXPECT_EQ(s->callback()->targetVolume, 0.0f);
}

TEST_F(Speaker, EmptyBoneNamesDriveNothingAndAMissingBoneIsFatal) {
    eSpeaking* s = begun("", "");
    EXPECT_EQ(s->jawCtrl(0), nullptr);
    EXPECT_EQ(s->jawCtrl(1), nullptr);
    EXPECT_EQ(bones[0]->getSRPCtrl(), nullptr);
    // Speaking has to work with both controllers null.
    s->speakTag(eString("42"));
    s->advance(1.0f);
    s->end(owner.get(), nullptr);

    eRef<eSpeaking> missing(new eSpeaking);
    missing->bone1Name = eString("chin");
    EXPECT_NE(
        fatalMessage([&] { missing->begin(owner.get(), nullptr); }).find("no bone chin in actor talker"),
        std::string::npos);
}

TEST_F(Speaker, EndPutsTheBonesPreviousControllerBack) {
    // The second bone has a rotation controller before begin and the first has none, which covers
    // both ways end must restore a bone.
    eRef<eExtraRotMultiCtrl> inner(new eExtraRotMultiCtrl(eSRP::identity()));
    bones[1]->setSRPCtrl(inner.get());
    eSpeaking* s = begun();
    // A rotation wrapper already on the bone is used as it is.
    EXPECT_EQ(s->jawCtrl(1), inner.get());
    ASSERT_NE(s->jawCtrl(0), nullptr);
    s->end(owner.get(), nullptr);
    EXPECT_EQ(bones[0]->getSRPCtrl(), nullptr) << "the bone had no controller before";
    EXPECT_EQ(bones[1]->getSRPCtrl(), inner.get());
}

TEST_F(Speaker, AMissingSampleIsFatal) {
    eSpeaking* s = begun();
    // Tag 7 leads to the file 0007.wav, which the folder lacks. The message carries the tag as
    // given, without the padding.
    EXPECT_EQ(fatalMessage([&] { s->speakTag(eString("7")); }), "NO SAMPLE Actor talker tag 7 ");
}

TEST_F(Speaker, BoneFactorsCountBonesFromOne) {
    struct Case {
        const char* message;
        float n;
        int slot;
        float factor;
    };
    const Case cases[] = {
        {"enableBone", 1.0f, 0, 0.0f},
        {"disableBone", 1.0f, 0, 1.0f},
        {"enableBone", 2.0f, 1, 0.0f},
    };
    eSpeaking* s = begun();
    for (const Case& c : cases) {
        bool enabling = std::string(c.message) == "enableBone";
        // Bones count from 1 and slots from 0, so bone 2 is slot 1. The last argument selects the
        // wording of the fatal message, while the factor itself is the second argument.
        s->setBoneFactor(c.n, enabling ? 0.0f : 1.0f, enabling);
        EXPECT_EQ(s->boneFactor(c.slot), c.factor) << c.message << " " << c.n;
        EXPECT_EQ(s->boneFactor(1 - c.slot), 1.0f) << "the other bone is untouched";
        s->restart();
    }
    // Fractions are rejected, not rounded: 0.9 is not taken for 1, nor 2.5 for 2.
    for (float n : {0.0f, 0.9f, 2.5f, 3.0f, -1.0f}) {
        EXPECT_EQ(fatalMessage([&] { s->setBoneFactor(n, 1.0f, false); }),
                  "disableBone cannot be otheer than 1 or 2");
        EXPECT_EQ(fatalMessage([&] { s->setBoneFactor(n, 0.0f, true); }),
                  "enabledBone cannot be otheer than 1 or 2");
    }
}

TEST_F(Speaker, AHeldBoneAndAZeroAxisStayAtRest) {
    eSpeaking* s = begun();
    // Slot 1 is left with no axis to turn about, and slot 0 is held by factor 0 with no offset.
    // Scaling a zero axis to unit length would divide by zero.
    s->bone2AxisZ = 0.0f;
    s->bone1Offset = 0.0f;
    s->setBoneFactor(1.0f, 0.0f, true);
    s->speakTag(eString("42"));
    for (int i = 0; i < 20; ++i) {
        s->advance(1.0f);
        const eQuat& q1 = s->jawCtrl(0)->target();
        const eQuat& q2 = s->jawCtrl(1)->target();
        // A w of -1 is accepted as well, because a quaternion and its negative stand for the same
        // rotation.
        EXPECT_TRUE(isIdentity(q1) || std::fabs(q1.w) == 1.0f) << i;
        EXPECT_TRUE(isIdentity(q2)) << "a zero axis gives no rotation, never NaN";
    }
}

TEST_F(Speaker, StopSpeakingRestsTheJawFadesTheVoiceAndReleasesTheSampleAfterFiveFrames) {
    setNoSoundDevice(false);
    eSpeaking* s = begun();
    FloatWriter writer;
    s->writer = &writer;
    s->speakTag(eString("42"));
    EXPECT_EQ(emitter->played, s->sample());
    EXPECT_FLOAT_EQ(s->callback()->currentVolume, 0.9f);
    EXPECT_TRUE(s->isSpeaking());
    for (int i = 0; i < 6; ++i)
        s->advance(1.0f);
    EXPECT_FALSE(isIdentity(s->jawCtrl(0)->target()));
    s->stopSpeaking();
    EXPECT_TRUE(isIdentity(s->jawCtrl(0)->target()));
    EXPECT_EQ(s->callback()->targetVolume, 0.0f);
    // The voice lives on until its sound is destroyed.
    EXPECT_TRUE(s->isSpeaking());
    // The sample outlives stopSpeaking by a countdown: it is still held after the fourth update
    // and gone after the fifth.
    for (int i = 0; i < 4; ++i)
        s->advance(1.0f);
    EXPECT_NE(s->sample(), nullptr);
    s->advance(1.0f);
    EXPECT_EQ(s->sample(), nullptr);
    // The emitter here never ends a sound, so the test sends the release itself.
    s->callback()->onRelease(&eSound::nullSound());
    EXPECT_FALSE(s->isSpeaking());
    EXPECT_TRUE(isIdentity(s->jawCtrl(0)->target()));
}

} // namespace
