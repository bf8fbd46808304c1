/*
 * Drives an animation gadget by hand against an actor with made-up tracks. Tests add tracks and
 * states, call begin, enter states and then step frames, checking the head play record and the
 * "finished" messages. The gadget is not part of the script, so nothing else updates it: frames
 * advances the actor's animation and then the gadget. Tracks and states are numbered in the order
 * they are added, and expected indices rely on that.
 */
#include "engine/anim/animate.h"
#include "engine/anim/track.h"
#include "lang/boxes.h"
#include "script/runtime/gadgets/anim.h"
#include "script/runtime/interpreter/tests/runtime_test_support.h"
#include "script/vocabulary/boxes.h"

#include <string>
#include <vector>

namespace {

// Holds the value of each "finished" message, which is the number of frames by which the end was
// overshot.
std::vector<float> heard;

// The cast is unchecked, so this handler may be attached only to messages that carry a float.
int hearFinished(eObject*, eMsg* msg) {
    heard.push_back(static_cast<eFloatMsg*>(msg)->value());
    return 1;
}

// An actor with tracks, a script of flat states naming animations, and its Anim begun.
class AnimGadget : public RuntimeTest {
public:
    void SetUp() override {
        RuntimeTest::SetUp();
        heard.clear();
        actor = new Actor;
        script = new Script(eString("Horse"));
    }
    void TearDown() override {
        anim = nullptr;
        actor = nullptr;
        script = nullptr;
        states.clear();
        RuntimeTest::TearDown();
    }

    // Returns nothing; the track's index is the count of tracks added before it, so the first call
    // gives 0.
    void track(const char* name, float start, float end, int alternate = 0) {
        eRef<eTrack> made(new eTrack(eString(name), start, end, LOOP_SINGLE));
        made->setAlternate(alternate);
        actor->animation()->addTrack(made);
    }
    // A state under the script (or under parent) naming an animation.
    State* state(const char* animation, State* parent = nullptr) {
        // Names the states s0, s1 and so on from the count so far, which keeps them distinct
        // within a test.
        eRef<State> made(new State(eString("s") + eString(int(states.size()))));
        script->addState(made);
        (parent ? parent : script.get())->addSubState(made);
        made->setAnimClause(eString(animation), 0, 0);
        states.push_back(made);
        return made;
    }
    void begin(const char* prefix = "") {
        // The script has to be on the actor before the gadget begins, because begin looks up the
        // animations of the script's states.
        actor->setScript(script);
        anim = new Anim;
        anim->prefix = eString(prefix);
        anim->begin(actor, nullptr);
        // Attached after begin, so a message sent during begin itself would not be recorded.
        actor->addListener(anim, hearFinished, "finished", nullptr);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            // The actor's animation moves first, so the gadget sees the frame just reached;
            // swapped, it would notice the end of a track one frame late.
            actor->animation()->update(1.0f);
            anim->update(actor->animation());
        }
    }

    eRef<Actor> actor;
    eRef<Script> script;
    eRef<Anim> anim;
    std::vector<eRef<State>> states;
};

TEST_F(AnimGadget, StatesResolveTheirTracksWithPrefixesAndLoopWords) {
    track("idle", 0, 30);
    track("walk-slow", 100, 130);
    track("set_trot", 200, 210);
    track("com_gallop", 300, 320);
    track("trot", 400, 410);
    struct Case {
        const char* prefix;
        const char* animation;
        int index;
        int loop;
    };
    // "walk" finds "walk-slow", so the part from the dash on need not be written. With prefix
    // "set_", "trot" gives set_trot (2) and not the plain trot (4), and "gallop" falls back to
    // com_gallop (3). The fallback needs a prefix: without one "gallop" gives -1. With a prefix
    // the plain name is not tried, so "idle" gives -1 as well.
    const Case cases[] = {
        {"", "idle", 0, 0},       {"", "LOOP   idle", 0, 1}, {"", "loop walk", 1, 1},
        {"", "trot", 4, 0},       {"", "gallop", -1, 0},     {"set_", "trot", 2, 0},
        {"set_", "gallop", 3, 0}, {"set_", "idle", -1, 0},   {"", "", -1, 0},
    };
    for (const Case& c : cases) {
        // A new gadget per case, so that no prefix or earlier result carries over; the states pile
        // up under the one script.
        anim = new Anim;
        anim->prefix = eString(c.prefix);
        State* s = state(c.animation);
        actor->setScript(script);
        eStateAnimation found = anim->resolveStateAnimation(s, actor, false);
        EXPECT_EQ(found.index, c.index) << c.prefix << c.animation;
        EXPECT_EQ(found.loop, c.loop) << c.prefix << c.animation;
    }
    // A state without a name plays what its enclosing state names.
    State* outer = state("walk");
    State* inner = state("", outer);
    EXPECT_EQ(anim->resolveStateAnimation(inner, actor, false).index, 1);
}

TEST_F(AnimGadget, AMissingAnimationIsReportedWithTheTrackList) {
    track("idle", 0, 30);
    state("gallop");
    std::string out;
    // The two captures are nested around a single begin, because the error goes to stderr while
    // the track list goes to stdout.
    std::string errors = stderrOf([&] { out = stdoutOf([&] { begin(); }); });
    // Begin has already resolved the state without its being entered, and -1 marks the failure.
    EXPECT_EQ(states[0]->animIndex, -1);
    EXPECT_NE(errors.find("Animation \"gallop\" not found.\n\nstate: \""), std::string::npos) << errors;
    const std::string rule = "// " + std::string(76, '-');
    EXPECT_EQ(out.find(rule), 0u) << out;
    EXPECT_NE(out.find("(name: idle, interval: (0, 30)"), std::string::npos) << out;
}

TEST_F(AnimGadget, EnteringTheSameAnimationDoesNotRestartItUnlessDirty) {
    track("idle", 0, 30);
    // Two tracks share one name and differ by their place in the list: indices 1 and 2 are the
    // variants for models 0 and 1.
    track("wave", 100, 110, 1);
    track("wave", 200, 220, 1);
    State* idle = state("idle");
    State* idleAgain = state("idle");
    State* wave = state("wave");
    State* waveAgain = state("wave");
    // The actor is model "b" of two: per-model tracks play their second variant.
    actor->modelNames().push(eString("a"));
    actor->modelNames().push(eString("b"));
    // The model property is matched against the model names, so "b" gives index 1; the test
    // asserts it after registerObject, before relying on the variant.
    script->setPropertyText(eString("model"), eString("b"));
    begin();
    actor->registerObject();
    ASSERT_EQ(actor->modelIndex(), 1);
    anim->blendTime = 5.0f;
    anim->onStateEnter(idle);
    frames(10);
    // Both states resolve to track 0, so elapsed stays at 10 and no second play record is started.
    // After "dirty" the same entry restarts at 0 and blends over the 5 frames set above.
    anim->onStateEnter(idleAgain);
    EXPECT_EQ(actor->animation()->head().elapsed, 10.0f);
    EXPECT_EQ(actor->animation()->activeCount(), 1);
    anim->handleMsg(eRef<eMsg>(new eMsg("dirty")));
    anim->onStateEnter(idleAgain);
    EXPECT_EQ(actor->animation()->head().elapsed, 0.0f);
    EXPECT_TRUE(anim->status(eString("isBlending"), nullptr));

    anim->onStateEnter(wave);
    // The gadget remembers the first variant, 1, while the actor plays 2, that index plus the
    // model index. Comparing the played index with the state's would wrongly restart the track on
    // entering waveAgain.
    EXPECT_EQ(anim->currentTrack, 1);
    EXPECT_EQ(actor->animation()->head().trackIndex, 2);
    EXPECT_EQ(actor->animation()->head().rangeEnd, 220.0f);
    frames(3);
    anim->onStateEnter(waveAgain);
    EXPECT_EQ(actor->animation()->head().elapsed, 3.0f);
    EXPECT_EQ(actor->animation()->head().trackIndex, 2);
    actor->unregisterObject();
}

TEST_F(AnimGadget, ANegativeBlendKeepsThePhase) {
    track("walk", 0, 20);
    track("trot", 100, 110);
    State* walk = state("walk");
    State* trot = state("trot");
    begin();
    anim->onStateEnter(walk);
    frames(25);
    // The sign is the switch: below zero, the new track starts at the matching phase instead of at
    // its first frame.
    anim->blendTime = -5.0f;
    anim->onStateEnter(trot);
    const ePlayRecord& head = actor->animation()->head();
    // 25 frames into a 20-frame walk is a quarter of the way: a quarter of the 10-frame trot.
    EXPECT_FLOAT_EQ(head.elapsed, 2.5f);
    EXPECT_FLOAT_EQ(head.blendTime, 4.0f);
    // The gadget keeps the signed value, while the play record above holds a positive length.
    EXPECT_EQ(anim->lastBlendTime, -5.0f);
}

TEST_F(AnimGadget, FinishedComesOnceForSingleAndEveryLoopForRepeat) {
    track("wave", 0, 10);
    track("walk", 100, 110);
    State* wave = state("wave");
    State* walk = state("loop walk");
    begin();
    anim->onStateEnter(wave);
    frames(9);
    EXPECT_TRUE(heard.empty());
    EXPECT_FALSE(anim->status(eString("isFinished"), nullptr));
    // The tenth frame lands exactly on the end of the 10-frame track, so the overshoot is 0.
    // Further frames stay at the end and must not send the message again.
    frames(1);
    ASSERT_EQ(heard, std::vector<float>{0.0f});
    EXPECT_TRUE(anim->status(eString("isFinished"), nullptr));
    frames(5);
    EXPECT_EQ(heard.size(), 1u);

    heard.clear();
    // Set before entering the looping state, so that the end of a lap is reported too.
    anim->sendFinishedInLooping = true;
    anim->allowLatencyTrackingRepeat = true;
    anim->onStateEnter(walk);
    eRef<eFloat> two(new eFloat(2.0f));
    frames(10);
    ASSERT_EQ(heard, std::vector<float>{0.0f});
    // The argument is the number of laps to wait for: false after 10 frames of a 10-frame track,
    // true after 20.
    EXPECT_FALSE(anim->status(eString("isFinishedN"), two));
    frames(10);
    EXPECT_EQ(heard, (std::vector<float>{0.0f, 0.0f}));
    EXPECT_TRUE(anim->status(eString("isFinishedN"), two));
    // The counter stands one above the two laps that were finished.
    EXPECT_EQ(anim->loopCount, 3.0f);
}

TEST_F(AnimGadget, LatencyTrackingCarriesTheOvershootIntoTheNextAnimation) {
    track("wave", 0, 10);
    track("idle", 100, 130);
    State* wave = state("wave");
    State* idle = state("idle");
    begin();
    anim->allowLatencyTrackingSingle = true;
    anim->onStateEnter(wave);
    // One step of 11.5 over a 10-frame track passes the end by 1.5. The message carries that
    // remainder and the next animation starts 1.5 frames in, so no time is lost between them.
    actor->animation()->update(11.5f);
    anim->update(actor->animation());
    ASSERT_EQ(heard, std::vector<float>{1.5f});
    anim->onStateEnter(idle);
    EXPECT_FLOAT_EQ(actor->animation()->head().elapsed, 1.5f);
}

using AnimGadgetDeathTest = AnimGadget;

// GoogleTest runs suites whose names end in DeathTest before the others.
TEST_F(AnimGadgetDeathTest, SetRateWithAnotherObjectIsFatal) {
    track("idle", 0, 30);
    begin();
    // The pair is a target rate and a duration: the rate still reads 1.0 right after the message
    // and reaches 0.5 once 3 frames have passed.
    eRef<eRefMsg> rate(new eRefMsg(eString("setRate"), new eFloatPair(0.5f, 3.0f)));
    EXPECT_EQ(anim->handleMsg(rate), 1);
    EXPECT_FLOAT_EQ(actor->animation()->getRate(), 1.0f);
    actor->animation()->update(3.0f);
    EXPECT_FLOAT_EQ(actor->animation()->getRate(), 0.5f);
    // In this style the child process runs the test again from its start, so the set-up above is
    // repeated there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setErrorfThrows(false);
            setErrorfQuiet(false);
            eRef<eRefMsg> wrong(new eRefMsg(eString("setRate"), new eString2(eString("fast"))));
            anim->handleMsg(wrong);
        },
        ::testing::ExitedWithCode(1), "Anim::setRate\\(\\): unknown msg type eString2\\.");
}

} // namespace
