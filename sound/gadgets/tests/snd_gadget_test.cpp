/*
 * Drives the sound gadgets with the messages a script would send and checks the sounds, emitters,
 * fades and callbacks that result. The fixture fills a media folder with generated waves, builds a
 * scene with one actor, and begins gadgets on that actor; each test then sends messages and steps
 * updates by hand. The current scene, listener fallback, random seed and sample cache are shared
 * by the whole process, so the fixture sets them up before a gadget begins and resets them when
 * the test ends.
 */
#include "engine/anim/animate.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/loading/scene_classes.h"
#include "lang/cloner.h"
#include "lang/math/geometry.h"
#include "lang/random.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "script/vocabulary/vocabulary_classes.h"
#include "sound/gadgets/snd_gadget.h"
#include "sound/listener.h"
#include "sound/sample_cache.h"
#include "sound/snd_emiter.h"
#include "sound/sound.h"
#include "sound/sound_classes.h"
#include "sound/sound_device.h"
#include "sound/tests/wave_bytes.h"
#include "testing/fatal_capture.h"
#include "testing/media_folder_test.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The listener fallback is a plain function pointer, so the lambda given to it can capture
// nothing; it reaches the fixture's observer through this global.
eObserver* theListener = nullptr;

// Notes each message's name before Actor handles it as usual, so a test can count what the gadgets
// send without changing the outcome.
class RecordingActor : public Actor {
public:
    int handleMsg(eMsg* msg) override {
        received.push_back(std::string(msg->name().c_str()));
        return Actor::handleMsg(msg);
    }
    std::vector<std::string> received;
};

// A scene with an actor at the origin, a listener and, under the actor's "_sound" folder, a
// looping "loop.wav", a one-shot "once.wav", looping and one-shot stereo pairs and a voice.
class SoundGadget : public MediaFolderTest {
protected:
    SoundGadget() {
        // The class table outlives a single test, so the classes are bound only when no earlier
        // test has registered them.
        if (!ClassTable::isRegistered()) {
            bindScriptVocabularyClasses();
            bindScriptRuntimeClasses();
            bindSceneArchiveClasses();
            bindSoundClasses();
            ClassTable::bind(soundGadgetClassRegistrations());
            ClassTable::registerAll();
        }
        setSoundInitialised(true);
        setNoSoundDevice(false);
        soundLoadingBegins();
        // The two waves differ in length and in having a loop; the gadgets hold the sound of the
        // first and leave the second to the emitter.
        const auto loop =
            makeWave({.data = toneData16(2000, 22050, 441), .loops = 1, .loopStart = 0, .loopEnd = 1500});
        const auto once = makeWave({.data = toneData16(200, 22050, 441)});
        put("_sound/loop.wav", loop);
        put("_sound/once.wav", once);
        // Stereo gadgets ask for birds.wav or shot.wav, names that have no file of their own;
        // these left and right files are what they load.
        put("_sound/birdsL.wav", loop);
        put("_sound/birdsR.wav", loop);
        put("_sound/shotL.wav", once);
        put("_sound/shotR.wav", once);
        put("_sound/voices/en/hello.wav", once);
        // The scene is current before a gadget begins, since a gadget without an emitter of its
        // own gets one placed in the scene.
        scene = new eScene();
        eScene::setCurrent(scene.get());
        actor = new RecordingActor;
        scene->attachChild(actor.get());
        listener = new eObserver;
        theListener = listener.get();
        setListenerFallback([] { return theListener; });
        savedSeed = randomSeed;
    }
    // Gadgets end while their actor and scene still live. The global pointers are cleared before
    // the objects behind them are released, and the samples go after the sounds that use them.
    ~SoundGadget() override {
        for (eRef<eSnd>& gadget : gadgets)
            gadget->end(actor.get(), nullptr);
        randomSeed = savedSeed;
        setListenerFallback(nullptr);
        theListener = nullptr;
        eScene::setCurrent(nullptr);
        // The emitters and their sounds go before the samples they play.
        gadgets.clear();
        actor = nullptr;
        scene = nullptr;
        listener = nullptr;
        clearSampleCache();
        soundLoadingEnds();
        setSoundInitialised(false);
    }
    // Returns a gadget that is ready to play. The configure step runs before begin because the
    // emitter is settled by the time this returns: tests read emitter() straight away, and a bad
    // emitter name is fatal in here.
    template <class Gadget = eSnd>
    Gadget* begun(const char* wave, void (*configure)(eSnd&) = nullptr) {
        auto* gadget = new Gadget();
        gadget->wave = eString(wave);
        if (configure)
            configure(*gadget);
        // Listed before begin, so the destructor ends the gadget even when a fatal error cuts
        // begin short.
        gadgets.push_back(gadget);
        gadget->begin(actor.get(), nullptr);
        gadget->restart();
        return gadget;
    }
    // Goes through the static meta dispatch and not the method itself, so the matching of message
    // names is tested too. The message lives on the stack for the length of the call.
    static void send(eSnd* gadget, const char* name) {
        eMsg msg(name);
        eSnd::meta(gadget, &msg);
    }
    // Carries one number: the length in seconds for a fade, the factor for setPitch.
    static void send(eSnd* gadget, const char* name, float value) {
        eFloatMsg msg(eString(name), value);
        eSnd::meta(gadget, &msg);
    }

    eRef<eScene> scene;
    eRef<RecordingActor> actor;
    eRef<eObserver> listener;
    // Holds the gadgets until the destructor, which lets the tests keep plain pointers to them.
    std::vector<eRef<eSnd>> gadgets;
    std::uint32_t savedSeed = 0;
};

// Draws three numbers from a seed, then sets the seed again so that the gadget draws the same
// three: volume uses the first, pitch the second, pan the third. An extra draw or another order
// breaks the match. With a volume range of 0.5 and a first draw of 0.5, the volume is (1 - 0.25) *
// 0.8 = 0.6.
TEST_F(SoundGadget, RandomRangesDrawVolumePitchAndPanInTheGeneratorsOrder) {
    struct Case {
        float volRange, pitchRange, panRange;
        std::uint32_t seed;
    };
    // The third case has no volume or pitch range yet takes its pan from the third draw, so a
    // range of zero must still use up its number. The last seed lies 16 below the 32-bit wrap.
    for (const Case& c : {Case{0.5f, 0.2f, 0.0f, 1u}, Case{0.5f, 0.2f, 0.4f, 77u}, Case{0.0f, 0.0f, 1.0f, 9u},
                          Case{0.5f, 0.2f, 0.4f, 0xfffffff0u}}) {
        eSnd* gadget = begun("loop.wav", nullptr);
        gadget->randomVolRange = c.volRange;
        gadget->randomPitchRange = c.pitchRange;
        gadget->randomPanRange = c.panRange;
        gadget->volume = 0.8f;
        randomSeed = c.seed;
        const float r1 = randFloat(), r2 = randFloat(), r3 = randFloat();
        randomSeed = c.seed;
        send(gadget, "play");
        ASSERT_NE(gadget->sound(), nullptr) << "a looping sound is held";
        EXPECT_FLOAT_EQ(gadget->sound()->volume(), (1.0f - r1 * c.volRange) * 0.8f);
        // Pitch is centred on 1 and pan on 0: a pitch range of 0.2 spans 0.9 to 1.1, a pan range
        // of 0.4 spans -0.2 to 0.2.
        EXPECT_FLOAT_EQ(gadget->sound()->pitch(), 1.0f + c.pitchRange / 2.0f - r2 * c.pitchRange);
        EXPECT_FLOAT_EQ(gadget->sound()->panOffset(), c.panRange * r3 - c.panRange / 2.0f);
        // These limits come from the widest ranges in the table, 0.5 for volume and 0.2 for pitch,
        // so they hold for the narrower cases as well; the 1e-6 allows for float rounding.
        EXPECT_GE(gadget->sound()->volume(), 0.5f * 0.8f - 1e-6f);
        EXPECT_LE(gadget->sound()->volume(), 0.8f + 1e-6f);
        EXPECT_GE(gadget->sound()->pitch(), 0.9f - 1e-6f);
        EXPECT_LE(gadget->sound()->pitch(), 1.1f + 1e-6f);
        send(gadget, "stop");
    }
}

TEST_F(SoundGadget, AHeldLoopBlocksASecondPlayUntilStopWhileOneShotsReplayAtOnce) {
    eSnd* loop = begun("loop.wav");
    send(loop, "play");
    // Holding a reference keeps the first sound alive, so a new sound cannot turn up at the same
    // address and pass for it.
    eRef<eSound> first = loop->sound();
    ASSERT_NE(first, nullptr);
    send(loop, "play");
    EXPECT_EQ(loop->sound(), first.get()) << "nothing new starts while the loop is held";
    EXPECT_EQ(loop->emitter()->sounds().size(), 1u);
    send(loop, "stop");
    EXPECT_EQ(loop->sound(), nullptr);
    send(loop, "play");
    EXPECT_NE(loop->sound(), nullptr);

    eSnd* once = begun("once.wav");
    // This gadget shares the ambient emitter with the loop above, so the count is measured against
    // what is already there and not against zero.
    const std::size_t before = once->emitter()->sounds().size();
    send(once, "play");
    send(once, "play");
    EXPECT_EQ(once->sound(), nullptr) << "a one-shot is the emitter's";
    EXPECT_EQ(once->emitter()->sounds().size(), before + 2);
}

TEST_F(SoundGadget, GadgetsWithoutAnEmitterShareTheScenesAmbientEmitter) {
    eSnd* a = begun("loop.wav");
    eSnd* b = begun("once.wav");
    ASSERT_NE(a->emitter(), nullptr);
    EXPECT_EQ(a->emitter(), b->emitter());
    EXPECT_EQ(a->emitter()->getName(), "&SceneAmbSndEmtr");
    EXPECT_EQ(scene->child(0), a->emitter()) << "made once, as the scene's first child";
    // The ambient emitter and the fixture's actor; a second ambient emitter would make three.
    EXPECT_EQ(scene->childCount(), 2);
    EXPECT_EQ(a->path(), "_sound\\loop.wav");
}

// Covers an emitter found by name under the actor and one made on request with the given radii,
// then the settings that must end in a fatal error.
TEST_F(SoundGadget, EmitterNamesAreFoundMadeOrRefused) {
    auto* omni = new eSndEmiterOmni;
    omni->setName(eString("hoofs"));
    actor->attachChild(omni);
    // Has a name that can be found but is no emitter, which the second refusal below needs.
    actor->attachChild(new eTransform(eString("plain")));
    eSnd* named = begun("loop.wav", [](eSnd& g) { g.emiterName = eString("hoofs"); });
    EXPECT_EQ(named->emitter(), omni);
    eSnd* made = begun("loop.wav", [](eSnd& g) {
        g.createOmniEmiter = true;
        g.omniR1 = 100.0f;
        g.omniR2 = 300.0f;
    });
    auto* own = static_cast<eSndEmiterOmni*>(made->emitter());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->getName(), "OmniEmiterCreatedByGadget");
    EXPECT_EQ(own->getParent(), actor.get());
    EXPECT_EQ(actor->child(actor->childCount() - 1), own) << "attached last";
    EXPECT_EQ(own->innerRange(), 100.0f);
    EXPECT_EQ(own->outerRange(), 300.0f);

    EXPECT_NE(fatalMessage([&] {
                  begun("loop.wav", [](eSnd& g) { g.emiterName = eString("nowhere"); });
              }).find("Cannot find sound emiter nowhere."),
              std::string::npos);
    EXPECT_NE(fatalMessage([&] {
                  begun("loop.wav", [](eSnd& g) { g.emiterName = eString("plain"); });
              }).find("'plain' is not a sound emiter."),
              std::string::npos);
    // The fixture's actor has no 'misc.models', so asking for an emitter per model has to fail.
    EXPECT_NE(fatalMessage([&] {
                  begun("loop.wav", [](eSnd& g) { g.perModel = true; });
              }).find("requires 'misc.models'"),
              std::string::npos);
}

// The channel letter goes before the extension, so birds.wav becomes birdsL.wav and birdsR.wav.
// The gadget holds both sounds, one for each side.
TEST_F(SoundGadget, AStereoPairIsPannedHardLeftAndRightAndMustLoop) {
    eSnd* pair = begun("birds.wav", [](eSnd& g) { g.stereo = true; });
    send(pair, "play");
    ASSERT_NE(pair->sound(), nullptr);
    ASSERT_NE(pair->secondSound(), nullptr);
    EXPECT_EQ(pair->sound()->panOffset(), 1.0f) << "pans run from 1 (left) to -1 (right)";
    EXPECT_EQ(pair->secondSound()->panOffset(), -1.0f);
    // Comparing pointers works because loadSample is expected to hand back the cached sample that
    // the gadget already uses.
    EXPECT_EQ(pair->sound()->sample(), loadSample("_sound\\birdsL.wav"));
    EXPECT_EQ(pair->secondSound()->sample(), loadSample("_sound\\birdsR.wav"));

    // Beginning a one-shot pair is allowed; the refusal comes only with the play message.
    eSnd* shots = begun("shot.wav", [](eSnd& g) { g.stereo = true; });
    EXPECT_NE(
        fatalMessage([&] { send(shots, "play"); }).find("Both channels should be looped !  _sound\\shot.wav"),
        std::string::npos);
}

TEST_F(SoundGadget, FarAmbientsKeepTheirFloorAndNearOnesFadeWithDistance) {
    struct Case {
        float distance, gain;
    };
    for (const Case& c : {Case{100.0f, 1.0f}, Case{640.0f, 0.5f}, Case{5000.0f, 0.2f}}) {
        eSnd* gadget = begun("loop.wav", [](eSnd& g) { g.calculateVolumeForAmbients = true; });
        // The listener moves along y without turning, so the actor has no sideways offset and the
        // pan is 0. No update runs before the checks, so play alone must set the gain.
        listener->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0.0f, c.distance, 0.0f)));
        send(gadget, "play");
        ASSERT_NE(gadget->sound(), nullptr);
        EXPECT_NEAR(gadget->sound()->volume(), c.gain, 1e-5f) << c.distance;
        EXPECT_EQ(gadget->sound()->panOffset(), 0.0f) << "straight ahead";
        send(gadget, "stop");
    }
    // A listener standing on the actor gives no direction: the pan stays 0, never NaN.
    eSnd* here = begun("loop.wav", [](eSnd& g) { g.calculateVolumeForAmbients = true; });
    // Both now stand at the origin: the offset between them has length 0, and normalising it would
    // divide by zero.
    listener->setWorldSRP(eSRP::identity());
    send(here, "play");
    ASSERT_NE(here->sound(), nullptr);
    // NaN equals nothing, itself included, so this comparison would fail for a NaN pan as well.
    EXPECT_EQ(here->sound()->panOffset(), 0.0f);
}

TEST_F(SoundGadget, AFadeInResumesFromTheLevelTheFadeOutReached) {
    eSnd* gadget = begun("loop.wav");
    send(gadget, "play");
    eAnimate animation;
    // At a step of 1, thirty updates make a second, so 30 of them take a two-second fade from 1 to
    // 0.5.
    animation.setFrameStep(1.0f);
    send(gadget, "fadeOutSnd", 2.0f);
    EXPECT_EQ(gadget->fadeOutLevel(), 1.0f) << "from the fade-in level, full at restart";
    std::string console = stdoutOf([&] {
        for (int frame = 0; frame < 30; ++frame)
            gadget->update(&animation);
    });
    EXPECT_NEAR(gadget->fadeOutLevel(), 0.5f, 1e-4f) << "one second of two";
    EXPECT_NE(console.find(" fadeOutVolume * _volume "), std::string::npos);
    EXPECT_NEAR(gadget->sound()->volume(), 0.5f, 1e-4f);
    // The new fade starts at the 0.5 just reached; starting from 0 would make the volume jump.
    send(gadget, "fadeInSnd", 2.0f);
    EXPECT_NEAR(gadget->fadeInLevel(), 0.5f, 1e-4f);
    // Sixty updates are the full two seconds, so the level must have reached 1 and stopped there.
    stdoutOf([&] {
        for (int frame = 0; frame < 60; ++frame)
            gadget->update(&animation);
    });
    EXPECT_EQ(gadget->fadeInLevel(), 1.0f);
    EXPECT_NEAR(gadget->sound()->volume(), 1.0f, 1e-6f);
    // A zero-length fade ends at once.
    send(gadget, "fadeOutSnd", 0.0f);
    stdoutOf([&] { gadget->update(&animation); });
    EXPECT_EQ(gadget->fadeOutLevel(), 0.0f);
}

TEST_F(SoundGadget, AOneShotWithAFinishMessageTellsTheActorOnceItEnds) {
    eSnd* gadget = begun("once.wav", [](eSnd& g) { g.sendFinishMessage = true; });
    // The gadget does not hold a one-shot, so this callback is how it learns that the sound has
    // ended.
    ASSERT_NE(gadget->finishCallback(), nullptr);
    send(gadget, "play");
    EXPECT_EQ(gadget->finishCallback()->state, eNotLoopedSoundCallback::PLAYING);
    EXPECT_TRUE(gadget->isAnyCallbackForNonLoopedSoundsActive());
    eAnimate animation;
    gadget->update(&animation);
    EXPECT_TRUE(actor->received.empty());
    // The emitter lets the sound go when it has played.
    std::string console = stdoutOf([&] {
        // Child 0 is the ambient emitter; resetting it makes it drop its sounds, which takes the
        // place of waiting for the wave to play out.
        scene->child(0)->restoreInitialState(nullptr);
        gadget->update(&animation);
        // The extra update shows that the message is not repeated: the count below must stay at 1.
        gadget->update(&animation);
    });
    EXPECT_EQ(std::count(actor->received.begin(), actor->received.end(), "finished"), 1);
    EXPECT_EQ(console, " sendv(getActor(), finished);  \n");
    EXPECT_FALSE(gadget->isAnyCallbackForNonLoopedSoundsActive());
    // The first play is accepted because the callback is idle again; the second overlaps it, and
    // only one sound at a time can report its end.
    std::string warning = stderrOf([&] {
        send(gadget, "play");
        send(gadget, "play");
    });
    EXPECT_NE(warning.find("sendFinishMessage is enable only for one sound on time"), std::string::npos);
}

// A localised gadget is put on a waiting list when it begins and gets its path at the upload. The
// fixture puts hello.wav only under voices/en, so a path without that folder would name no file.
TEST_F(SoundGadget, LocalisedSpeechLoadsFromTheVoiceFolderWhenTheLevelHasLoaded) {
    eSnd* gadget = begun("hello.wav", [](eSnd& g) { g.isLocalised = true; });
    EXPECT_EQ(waitingLocalisedSounds(), 1);
    uploadLocalisedSounds();
    EXPECT_EQ(waitingLocalisedSounds(), 0);
    EXPECT_EQ(gadget->path(), "_sound\\voices\\en\\hello.wav");
    send(gadget, "play");
    EXPECT_EQ(gadget->emitter()->sounds().size(), 1u);
    // A gadget that ends before the upload is forgotten.
    eSnd* gone = begun("hello.wav", [](eSnd& g) { g.isLocalised = true; });
    // The fixture's destructor ends this gadget again, so a second end has to work.
    gone->end(actor.get(), nullptr);
    EXPECT_EQ(waitingLocalisedSounds(), 0);
}

TEST_F(SoundGadget, AStaticGadgetIsSharedByClonesAndPlaysAtAnotherActor) {
    auto* shared = begun<eStaticSnd>("once.wav");
    eCloner cloner;
    // Cloning gives back the same object, so the gadget's state is common to all who hold it.
    EXPECT_EQ(shared->clone(cloner), shared);
    eRef<Actor> other(new Actor);
    scene->attachChild(other.get());
    // The target travels in the message: the gadget was begun on the fixture's actor but is asked
    // to play at another.
    eRefMsg msg(eString("playAtActor"), other.get());
    EXPECT_EQ(eStaticSnd::meta(shared, &msg), 1);
    EXPECT_EQ(shared->emitter()->sounds().size(), 1u);
}

TEST_F(SoundGadget, RestartForgetsTheSoundAndResetsTheFades) {
    eSnd* gadget = begun("loop.wav");
    send(gadget, "play");
    // A fade-out starts at level 1 and no update runs here, so the 0 found after the restart can
    // only come from the reset.
    send(gadget, "fadeOutSnd", 1.0f);
    send(gadget, "setPitch", 2.0f);
    gadget->restart();
    EXPECT_EQ(gadget->sound(), nullptr);
    EXPECT_EQ(gadget->fadeOutLevel(), 0.0f);
    EXPECT_EQ(gadget->fadeInLevel(), 1.0f);
    EXPECT_EQ(gadget->pitch(), 1.0f);
    EXPECT_FALSE(notLoopedCallbackActive());
}

} // namespace

namespace {

// When the gadget's actor is the current hero, a play message starts nothing and is left to the
// replicated call. Only the message path is filtered, so calling play directly is heard and is not
// held back a second time.
TEST_F(SoundGadget, TheHerosPlayMessageWaitsForItsReplicatedCall) {
    struct HeroLink : eRuntimeLink {
        Actor* currentHero() override { return hero; }
        Actor* hero = nullptr;
    } link;
    link.hero = actor.get();
    setRuntimeLink(&link);
    eSnd* gadget = begun("loop.wav");
    send(gadget, "play");
    EXPECT_EQ(gadget->sound(), nullptr) << "heard only when the replicator replays it";
    gadget->play(actor.get());
    EXPECT_NE(gadget->sound(), nullptr) << "the play operation itself is not filtered";
    // The link is a local object, so it must be removed before it goes out of scope. The checks
    // above are EXPECTs, which do not return early, so this line is reached even when one fails.
    setRuntimeLink(nullptr);
}

} // namespace
