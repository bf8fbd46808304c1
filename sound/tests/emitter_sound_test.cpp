/*
 * Checks how an emitter's gain and pan follow the listener, how track keys start, keep and stop
 * sounds, and what a restart or a missing device does to them. The placement tests move the
 * listener and ask computeVolumePan directly. The playback tests give the emitter a folder, upload
 * its samples, start sounds by play, playKey or a clip's record, and then run updateFrame to carry
 * the result to the voices. Much of the state is global (listener hooks, stereo and device
 * switches, sample cache, debug keys), so the fixture or the test that changes a piece of it has
 * to put it back.
 */
#include "engine/scene/core/group.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/loading/scene_classes.h"
#include "engine/scene/nodes/recording_draw.h"
#include "engine/scene/nodes/sound_emitter_link.h"
#include "lang/registration.h"
#include "platform/debug_keys.h"
#include "platform/perf_graph_probe.h"
#include "sound/listener.h"
#include "sound/sample_cache.h"
#include "sound/snd_emiter.h"
#include "sound/sound.h"
#include "sound/sound_classes.h"
#include "sound/sound_device.h"
#include "sound/tests/wave_bytes.h"
#include "sound/voices.h"
#include "testing/media_folder_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

// The fallback lambda captures nothing, so it reads the observer from here. This is a plain
// pointer and owns nothing; the fixture's reference keeps the observer alive.
eObserver* theListener = nullptr;

// Emitters with an observer as the listener and two samples under "horse/_sound/": a looping
// "loop.wav" and a short one-shot "hoof.wav".
class EmitterSound : public MediaFolderTest {
protected:
    EmitterSound() {
        // Class registration belongs to the process while the fixture is built anew for each test,
        // so only the first one registers. Both bind calls come before registerAll.
        if (!ClassTable::isRegistered()) {
            bindSceneArchiveClasses();
            bindSoundClasses();
            ClassTable::registerAll();
        }
        setSoundInitialised(true);
        setNoSoundDevice(false);
        soundLoadingBegins();
        // The loop points in this wave are what later mark a key as looped; hoof.wav has none, so
        // its keys stay one-shots.
        put("horse/_sound/loop.wav",
            makeWave({.data = toneData16(2000, 22050, 441), .loops = 1, .loopStart = 0, .loopEnd = 1500}));
        put("horse/_sound/hoof.wav", makeWave({.data = toneData16(200, 22050, 441)}));
        listener = new eObserver;
        theListener = listener;
        setListenerFallback([] { return theListener; });
    }
    ~EmitterSound() override {
        // The hooks go before the pointer they read, and the observer itself is released only
        // after this body, when the member is destroyed. No hook is left that could reach a dead
        // listener.
        setListenerSource(nullptr);
        setListenerFallback(nullptr);
        theListener = nullptr;
        // One test turns stereo off and another claims there is no device. Putting both back here
        // keeps them from leaking into the next test even when an assertion leaves early.
        setStereoOn(true);
        clearSampleCache();
        soundLoadingEnds();
        setSoundInitialised(false);
        setNoSoundDevice(false);
    }
    void hearFrom(const ePoint3& position, const eQuat& rotation = eQuat::identity()) {
        listener->setWorldSRP(eSRP(1.0f, rotation, position));
    }
    static eSoundKey key(float time, const char* name) {
        eSoundKey made;
        made.time = time;
        made.sampleName = eString(name);
        return made;
    }
    eRef<eObserver> listener;
};

eRef<eSndEmiterOmni> omniAtOrigin(float inner, float outer) {
    eRef<eSndEmiterOmni> omni(new eSndEmiterOmni);
    omni->setRanges(inner, outer);
    return omni;
}

TEST_F(EmitterSound, TheListenerIsTheCamerasNodeUnlessTheCameraHearsItself) {
    // Stands in for the game's cameras. Its three fields are changed one at a time below, so each
    // expectation differs from the one before by a single condition.
    struct Cameras : eListenerSource {
        eObserver* camera() override { return game; }
        bool isOwnListener(eObserver*) override { return own; }
        eNode* listenerNode(eObserver*) override { return followed; }
        eObserver* game = nullptr;
        eNode* followed = nullptr;
        bool own = false;
    } cameras;
    eRef<eObserver> game(new eObserver);
    eRef<eTransform> horse(new eTransform(eString("horse")));
    eRef<eNode> plain(new eNode(eString("plain")));
    EXPECT_EQ(soundListener(false), listener.get()) << "no source: the application's observer";
    setListenerSource(&cameras);
    EXPECT_EQ(soundListener(false), listener.get()) << "a source without a camera";
    cameras.game = game;
    EXPECT_EQ(soundListener(false), game.get()) << "no listener node: the camera";
    cameras.followed = horse;
    EXPECT_EQ(soundListener(false), horse.get());
    EXPECT_EQ(soundListener(true), game.get()) << "forced to the camera";
    cameras.own = true;
    EXPECT_EQ(soundListener(false), game.get()) << "its own listener";
    cameras.own = false;
    // A plain eNode is a valid node but has no transform, so it cannot say where the ears are and
    // the camera is used instead.
    cameras.followed = plain;
    EXPECT_EQ(soundListener(false), game.get()) << "a node without a place";
    // The source lives on this test's stack, so it must be uninstalled before the test returns.
    // With the fallback gone too, there is no listener at all, and an emitter has to report
    // silence rather than follow a null pointer.
    setListenerSource(nullptr);
    setListenerFallback(nullptr);
    EXPECT_EQ(soundListener(false), nullptr);
    eVolumePan out;
    EXPECT_FALSE(omniAtOrigin(512, 2048)->computeVolumePan(out, 0.0f, nullptr)) << "nobody hears";
    EXPECT_EQ(out.gain, 0.0f);
}

// The ranges act as diameters: 512 and 2048 give full gain up to 256 and silence from 1024. At 640
// the gain is 1 - (640 - 256) / (1024 - 256) = 0.5. At exactly 1024 the emitter still counts as
// audible with gain 0; at 1025 it does not.
TEST_F(EmitterSound, OmniGainFadesBetweenItsRanges) {
    struct Case {
        float inner, outer, distance;
        bool audible;
        float gain;
    };
    const Case cases[] = {
        {512, 2048, 256, true, 1.0f},
        {512, 2048, 640, true, 0.5f},
        {512, 2048, 1024, true, 0.0f},
        {512, 2048, 1025, false, 0.0f},
        {512, 2048, 0, true, 1.0f},
        // Ranges that leave no fade: never a division by zero, never a gain outside 0 .. 1.
        {512, 512, 256, true, 1.0f},
        {512, 512, 257, false, 0.0f},
        {1000, 500, 200, true, 1.0f},
        {1000, 500, 300, false, 0.0f},
        {0, 0, 0, true, 1.0f},
    };
    for (const Case& c : cases) {
        eRef<eSndEmiterOmni> omni = omniAtOrigin(c.inner, c.outer);
        hearFrom(ePoint3(0, c.distance, 0));
        eVolumePan out;
        EXPECT_EQ(omni->computeVolumePan(out, 0.0f, nullptr), c.audible)
            << c.inner << " " << c.outer << " " << c.distance;
        EXPECT_FLOAT_EQ(out.gain, c.gain) << c.inner << " " << c.outer << " " << c.distance;
        // At distance 0 the direction to the listener has no length, so normalising it could yield
        // a NaN that a comparison of the gain alone would miss.
        EXPECT_FALSE(std::isnan(out.pan));
    }
    eRef<eSndEmiterOmni> scaled = omniAtOrigin(512, 2048);
    // Scale 2 moves the limits from 256 and 1024 to 512 and 2048, so 1280 lies halfway: 1 - 768 /
    // 1536 = 0.5.
    scaled->setEmiterScale(2.0f);
    hearFrom(ePoint3(0, 1280, 0));
    eVolumePan out;
    EXPECT_TRUE(scaled->computeVolumePan(out, 0.0f, nullptr));
    EXPECT_FLOAT_EQ(out.gain, 0.5f) << "the scale widens both ranges";
}

TEST_F(EmitterSound, AttenuationEntersTheGainAndTheFinalVolume) {
    eRef<eSndEmiterOmni> omni = omniAtOrigin(512, 2048);
    omni->setAttenuation(0.5f);
    hearFrom(ePoint3(0, 256, 0));
    eSound* sound = omni->play(loadSample("horse/_sound/loop.wav"), 0.8f, 1.0f, 0.0f, nullptr, nullptr);
    ASSERT_NE(sound, nullptr);
    EXPECT_FLOAT_EQ(sound->gain, 0.5f);
    omni->updateFrame(nullptr, 1.0f, 0.0f, nullptr, false);
    ASSERT_TRUE(sound->voice()->isActive());
    // Attenuation counts twice here. At distance 256 the range gain is 1, so the stored gain is 1
    // * 0.5; the final volume multiplies that by the attenuation again and by the 0.8 given to
    // play, which makes 0.2 before conversion to a device level.
    EXPECT_EQ(sound->voice()->buffer()->volume(), voiceVolumeLevel(0.5f * 0.5f * 0.8f));
}

// The pan is limited to 0.3 and is positive when the listener stands on the emitter's +x side
// without a rotation. Within the inner radius it shrinks with the distance: at 128 of 256 it is
// half, 0.15. A half turn of the listener about z swaps the sign.
TEST_F(EmitterSound, PanFollowsTheListenersSide) {
    struct Case {
        const char* what;
        ePoint3 listenerAt;
        eQuat rotation;
        bool stereo;
        float pan;
    };
    const eQuat turned = eQuat::fromAxisAngle(0, 0, 1, std::numbers::pi_v<float>);
    const Case cases[] = {
        {"on the listener's x axis", {1000, 0, 0}, eQuat::identity(), true, 0.3f},
        {"inside the inner range, less", {128, 0, 0}, eQuat::identity(), true, 0.3f * 256.0f / 512.0f},
        {"the listener turned round", {1000, 0, 0}, turned, true, -0.3f},
        {"straight ahead", {0, 1000, 0}, eQuat::identity(), true, 0.0f},
        {"the listener at the source", {0, 0, 0}, eQuat::identity(), true, 0.0f},
        {"stereo off", {1000, 0, 0}, eQuat::identity(), false, 0.0f},
    };
    for (const Case& c : cases) {
        setStereoOn(c.stereo);
        eRef<eSndEmiterOmni> omni = omniAtOrigin(512, 2048);
        hearFrom(c.listenerAt, c.rotation);
        eVolumePan out;
        EXPECT_TRUE(omni->computeVolumePan(out, 0.0f, nullptr)) << c.what;
        EXPECT_NEAR(out.pan, c.pan, 1e-5f) << c.what;
    }
    setStereoOn(false);
    eRef<eSndEmiterBox> box(new eSndEmiterBox);
    // The outer box is large enough to keep a listener at 1000 audible, so the zero pan comes from
    // the stereo switch and not from an emitter that is out of reach.
    box->outer = ePoint3(3000, 3000, 3000);
    hearFrom(ePoint3(1000, 0, 0));
    eVolumePan out;
    EXPECT_TRUE(box->computeVolumePan(out, 0.0f, nullptr));
    EXPECT_EQ(out.pan, 0.0f) << "stereo off centres every emitter";
}

// Box sizes are half extents, measured from the centre. Between the boxes the gain is 1 - distance
// / (distance + depth), with distance counted from the inner box and depth to the outer face. For
// the inner box wider than the outer, y = 50 is 40 beyond the inner 10 and 50 short of the outer
// 100, giving 1 - 40 / 90. With only 0.4 between the boxes the gain is 0, although the listener is
// halfway.
TEST_F(EmitterSound, BoxGainFadesBetweenItsBoxes) {
    struct Case {
        const char* what;
        ePoint3 inner, outer, listenerAt;
        bool audible;
        float gain;
    };
    const ePoint3 small(100, 100, 100);
    const ePoint3 large(300, 300, 300);
    const Case cases[] = {
        {"inside the inner box", small, large, {50, -50, 0}, true, 1.0f},
        {"outside the outer box", small, large, {400, 0, 0}, false, 0.0f},
        {"distance equal to depth", small, large, {200, 0, 0}, true, 0.5f},
        {"on the outer face", small, large, {300, 0, 0}, true, 0.0f},
        {"an inner box wider than the outer",
         {300, 10, 10},
         {100, 100, 100},
         {0, 50, 0},
         true,
         1.0f - 40.0f / 90.0f},
        {"boxes almost touching", {10, 10, 10}, {10.4f, 10.4f, 10.4f}, {10.2f, 0, 0}, true, 0.0f},
    };
    for (const Case& c : cases) {
        eRef<eSndEmiterBox> box(new eSndEmiterBox);
        box->inner = c.inner;
        box->outer = c.outer;
        hearFrom(c.listenerAt);
        eVolumePan out;
        EXPECT_EQ(box->computeVolumePan(out, 0.0f, nullptr), c.audible) << c.what;
        EXPECT_NEAR(out.gain, c.gain, 1e-6f) << c.what;
        // The tolerance above would accept a gain slightly below 0 or above 1; these two bounds
        // are exact.
        EXPECT_GE(out.gain, 0.0f) << c.what;
        EXPECT_LE(out.gain, 1.0f) << c.what;
    }
    eRef<eSndEmiterBox> turned(new eSndEmiterBox);
    turned->inner = ePoint3(100, 10, 10);
    turned->outer = ePoint3(300, 30, 30);
    // The quarter turn lays the long x side along y, so y = 50 falls inside the inner 100.
    // Unturned, it would lie beyond the outer 30 and be inaudible.
    turned->setWorldSRP(
        eSRP(1.0f, eQuat::fromAxisAngle(0, 0, 1, std::numbers::pi_v<float> / 2), ePoint3(0, 0, 0)));
    hearFrom(ePoint3(0, 50, 0));
    eVolumePan out;
    EXPECT_TRUE(turned->computeVolumePan(out, 0.0f, nullptr)) << "the boxes turn with the emitter";
    EXPECT_EQ(out.gain, 1.0f);
}

TEST_F(EmitterSound, ALoopedTrackSoundRunsToTheNextKeyOfItsSample) {
    eRef<eSndEmiterAmb> emitter(new eSndEmiterAmb);
    emitter->setFolder(eString("horse"));
    eRef<eSoundCtrl> track(new eSoundCtrl);
    // The keys are stored in the order pushed, not by time: index 1 is the loop at time 10 and
    // index 2 the hoof at 5.
    for (eSoundKey made : {key(0, "loop.wav"), key(10, "loop.wav"), key(5, "hoof.wav")})
        track->keys.push(made);
    track->afterMode = OORT_LOOP;
    emitter->tracks().push(track);
    // The folder has to be set before this call, which finds the samples under it and fills in the
    // keys' looped flags that playKey is tested with below.
    emitter->uploadSamples();
    ASSERT_TRUE(track->keys[0].looped);
    EXPECT_FALSE(track->keys[2].looped);
    EXPECT_NE(emitter->trackMemory(), nullptr);

    eSound* first = emitter->playKey(track->keys[0]);
    ASSERT_NE(first, nullptr) << "a looping sound is returned";
    EXPECT_EQ(emitter->playKey(track->keys[0]), nullptr);
    ASSERT_EQ(emitter->sounds().size(), 1u) << "the same key again keeps it playing";
    EXPECT_EQ(emitter->sounds()[0].get(), first);
    EXPECT_EQ(emitter->playKey(track->keys[2]), nullptr) << "a one-shot is not returned";
    EXPECT_EQ(emitter->sounds().size(), 2u) << "but plays";
    // The hoof is already playing at this point, which shows that only sounds of the key's own
    // sample are stopped. The remaining sound is recognised by the address of its key, so it
    // refers to the key inside the track rather than to a copy.
    EXPECT_EQ(emitter->playKey(track->keys[1]), nullptr);
    ASSERT_EQ(emitter->sounds().size(), 1u) << "another key of the sample stops it and starts nothing";
    EXPECT_EQ(emitter->sounds()[0]->key, &track->keys[2]);
}

TEST_F(EmitterSound, ASingleLoopedKeyBecomesALoopOfThirty) {
    eRef<eSndEmiterAmb> emitter(new eSndEmiterAmb);
    emitter->setFolder(eString("horse"));
    eRef<eSoundCtrl> alone(new eSoundCtrl);
    alone->keys.push(key(4, "loop.wav"));
    eRef<eSoundCtrl> set(new eSoundCtrl);
    set->keys.push(key(4, "loop.wav"));
    set->beforeMode = set->afterMode = OORT_PINGPONG;
    set->end = 8;
    emitter->tracks().push(alone);
    emitter->tracks().push(set);
    emitter->uploadSamples();
    // A lone looping key gives no second key to end it, so the upload makes the track a loop of 30
    // starting at the key: 4 to 34.
    EXPECT_EQ(alone->beforeMode, OORT_LOOP);
    EXPECT_EQ(alone->afterMode, OORT_LOOP);
    EXPECT_EQ(alone->start, 4.0f);
    EXPECT_EQ(alone->end, 34.0f);
    EXPECT_EQ(set->beforeMode, OORT_PINGPONG) << "both modes set: left as it is";
    EXPECT_EQ(set->end, 8.0f);
}

// A figure loaded for an actor gives every emitter in it, however deep, the figure's folder, whose
// "_sound" holds the samples its tracks name.
TEST_F(EmitterSound, AFiguresEmittersTakeItsFolderForTheirTrackSamples) {
    eRef<eGroup> figure(new eGroup(eString("horse")));
    eRef<eTransform> leg(new eTransform(eString("leg")));
    eRef<eSndEmiterOmni> hoofs(new eSndEmiterOmni);
    eRef<eSndEmiterAmb> breath(new eSndEmiterAmb);
    figure->attachChild(leg);
    leg->attachChild(hoofs);
    figure->attachChild(breath);
    eRef<eSoundCtrl> track(new eSoundCtrl);
    track->keys.push(key(0, "loop.wav"));
    hoofs->tracks().push(track);
    // The folder is handed down through the tree, so this must come after the emitters are
    // attached and before their samples are uploaded.
    setSoundEmitterFolders(figure, "horse");
    EXPECT_EQ(hoofs->folder(), "horse");
    EXPECT_EQ(breath->folder(), "horse");
    hoofs->uploadSamples();
    EXPECT_TRUE(track->keys[0].looped) << "the key's sample was found in horse/_sound";
}

TEST_F(EmitterSound, TheNodeUpdatePlaysTheClipsTrackUnlessFrozen) {
    eRef<eSndEmiterAmb> emitter(new eSndEmiterAmb);
    emitter->setFolder(eString("horse"));
    eRef<eSoundCtrl> track(new eSoundCtrl);
    for (float time : {0.0f, 10.0f, 20.0f})
        track->keys.push(key(time, "hoof.wav"));
    track->end = 30;
    track->beforeMode = track->afterMode = OORT_LOOP;
    // The empty slot puts the real track at index 1, where the record looks for it, and makes the
    // upload cope with a null track.
    emitter->tracks().push(eRef<eSoundCtrl>());
    emitter->tracks().push(track);
    emitter->uploadSamples();
    eAnimate animation;
    ePlayRecord& record = animation.head();
    record.trackIndex = 1;
    record.rangeStart = 0;
    record.rangeEnd = 30;
    // The frame lies before the previous one, so the clip has wrapped: the interval runs from 25
    // to the end at 30 and on from 0 to 15. That takes in the keys at 0 and 10 and leaves out the
    // one at 20.
    record.prevFrame = 25;
    record.frame = 15;
    animation.setFrozen(true);
    emitter->updateFrame(&animation, 1.0f, 0.0f, nullptr, false);
    EXPECT_TRUE(emitter->sounds().empty()) << "a frozen animation plays no track";
    // The record is untouched since the frozen update, so this also shows that being frozen did
    // not use up the interval.
    animation.setFrozen(false);
    emitter->updateFrame(&animation, 1.0f, 0.0f, nullptr, false);
    EXPECT_EQ(emitter->sounds().size(), 2u) << "past the clip's end: the keys at 0 and 10";
    // Nothing has been mixed in between, so the two one-shots cannot have ended; a count still at
    // 2 means that none was added.
    emitter->updateFrame(&animation, 1.0f, 0.0f, nullptr, false);
    EXPECT_EQ(emitter->sounds().size(), 2u) << "the same interval twice in a frame plays once";
}

TEST_F(EmitterSound, PlayStartsAtTheEmitterAndOneShotsEndOnTheirOwn) {
    eRef<eSndEmiterAmb> emitter(new eSndEmiterAmb);
    struct Started : eSoundCallback {
        void onStart(eSound*) override { ++starts; }
        int starts = 0;
    };
    eRef<Started> callback(new Started);
    // A one-shot returns null even though it starts, so the callback and the emitter's list are
    // the evidence that it plays.
    EXPECT_EQ(emitter->playOnce(loadSample("horse/_sound/hoof.wav"), callback), nullptr);
    EXPECT_EQ(callback->starts, 1);
    ASSERT_EQ(emitter->sounds().size(), 1u);
    EXPECT_EQ(emitter->sounds()[0]->gain, 1.0f);
    emitter->updateFrame(nullptr, 1.0f, 0.0f, nullptr, false);
    // Two values per frame, left and right. Mixing is what moves a voice forward, and the next
    // updateFrame is what removes a sound whose voice has finished.
    std::vector<std::int16_t> mixed(2 * 1000);
    mixSoundBuffers(mixed.data(), 1000);
    emitter->updateFrame(nullptr, 1.0f, 0.0f, nullptr, false);
    EXPECT_TRUE(emitter->sounds().empty()) << "a one-shot that has played is removed";

    // Without a device the answer is the shared null sound, not the null pointer a started
    // one-shot gives. The temporary key below is acceptable because no sound is started that would
    // go on pointing at it.
    setNoSoundDevice(true);
    EXPECT_EQ(emitter->play(loadSample("horse/_sound/loop.wav"), 1, 1, 0, nullptr, nullptr),
              &eSound::nullSound());
    EXPECT_EQ(emitter->playKey(key(0, "loop.wav")), &eSound::nullSound());
    EXPECT_TRUE(emitter->sounds().empty()) << "without a device nothing starts";
}

TEST_F(EmitterSound, TheDebugKeysShowAnOmniEmittersRangesAndPan) {
    eRef<eSndEmiterOmni> omni = omniAtOrigin(512, 2048);
    omni->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(1, 2, 3)));
    eRecordingDraw draw;
    omni->debugDraw(draw);
    EXPECT_TRUE(draw.entries().empty());
    setDebugKeyCount('/', 1);
    omni->debugDraw(draw);
    clearDebugKeyCounts();
    std::string drawn;
    for (const std::string& entry : draw.entries())
        drawn += entry + "\n";
    // The spheres are drawn at the emitter's place with the numbers passed to setRanges, not with
    // the halved distances at which the gain changes.
    EXPECT_NE(drawn.find("solid sphere (1,2,3) r=2048 (1,0,1)"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("solid sphere (1,2,3) r=512 (1,1,1)"), std::string::npos) << drawn;
    EXPECT_EQ(draw.fade(), 1.0f) << "the faint opacity is put back";

    // The backslash key's count chooses what the performance graph shows: at 7 modulo 13, the pan.
    hearFrom(ePoint3(1000, 2, 3));
    for (int count : {6, 7, 20, 8}) {
        // The probe is global and keeps its last label, so it is emptied each round; a label found
        // afterwards was written by this round's call. Count 20 shows the pan as 7 does, since 20
        // - 13 = 7.
        perfGraphProbe = {};
        setDebugKeyCount('\\', count);
        eVolumePan out;
        EXPECT_TRUE(omni->computeVolumePan(out, 0.0f, nullptr));
        const bool shown = count % 13 == 7;
        EXPECT_EQ(perfGraphProbe.label != nullptr, shown) << count;
        if (shown) {
            EXPECT_STREQ(perfGraphProbe.label, "p->pan * 50.0f + 50.0f");
            EXPECT_NEAR(perfGraphProbe.value, 65.0f, 1e-3f) << "pan 0.3 on the listener's x axis";
        }
    }
    clearDebugKeyCounts();
    perfGraphProbe = {};
}

TEST_F(EmitterSound, ARestartStopsEverySoundAndResetsAttenuationAndScale) {
    eRef<eSndEmiterOmni> omni = omniAtOrigin(512, 2048);
    hearFrom(ePoint3(0, 100, 0));
    omni->setAttenuation(0.3f);
    omni->setEmiterScale(2.0f);
    // This reference keeps the sound alive after the emitter drops it, so its voice and its
    // cleared emitter pointer can still be examined after the restart.
    eRef<eSound> looped(omni->play(loadSample("horse/_sound/loop.wav"), 1, 1, 0, nullptr, nullptr));
    omni->play(loadSample("horse/_sound/hoof.wav"), 1, 1, 0, nullptr, nullptr);
    omni->updateFrame(nullptr, 1.0f, 0.0f, nullptr, false);
    ASSERT_EQ(omni->sounds().size(), 2u);
    EXPECT_TRUE(looped->voice()->isActive());
    omni->restoreInitialState(nullptr);
    EXPECT_TRUE(omni->sounds().empty());
    EXPECT_FALSE(looped->voice()->isActive());
    EXPECT_EQ(looped->emitter(), nullptr) << "a sound held elsewhere no longer points at the emitter";
    EXPECT_EQ(activeVoiceCount(), 0);
    EXPECT_EQ(omni->attenuation(), 1.0f);
    EXPECT_EQ(omni->scale(), 1.0f);
}

} // namespace
