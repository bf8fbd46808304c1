/*
 * Steps the actor gadgets that depend on animation time one update at a time and checks which
 * messages they send and when they become active. A gadget receives its owner through begin and is
 * then stepped with update. CountingActor is the owner throughout and keeps the message names, so
 * a test clears its list before a step and compares it afterwards. The ticker and the notifier
 * read time from an eAnimate that the test sets by hand, while the sub-actor is passed none and
 * follows the animation of its own pivot.
 */
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/transform.h"
#include "gadgets/actor/anim_timers.h"
#include "gadgets/actor/sub_actor.h"
#include "lang/msg.h"
#include "script/runtime/actor/actor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class CountingActor : public Actor {
public:
    // Copies the name into a std::string, so the list can still be compared after the message
    // itself is gone.
    int handleMsg(eMsg* msg) override {
        received.push_back(std::string(msg->name().c_str()));
        return 1;
    }
    std::vector<std::string> received;
};

// Interval 10 at one frame per update: a tick every ten frames once the first is due; a step
// longer than the interval still gives one tick, the rest carried over.
TEST(Ticker, TicksOncePerIntervalAndAtMostOncePerUpdate) {
    eRef<CountingActor> actor(new CountingActor);
    eRef<eTicker> ticker(new eTicker);
    ticker->interval = 10.0f;
    ticker->begin(actor, nullptr);
    eAnimate animation;
    animation.setFrameStep(1.0f);
    ticker->update(&animation);
    EXPECT_TRUE(actor->received.empty()) << "not started";
    ticker->start();
    // 31 frames hold three full intervals of 10, so three ticks use up 30 and leave 1 in elapsed.
    for (int i = 0; i < 31; ++i)
        ticker->update(&animation);
    EXPECT_EQ(actor->received.size(), 3u);
    actor->received.clear();
    // The 1 left over plus a step of 25 makes 26; the single tick takes off 10 and 16 stays,
    // although that is still more than an interval.
    animation.setFrameStep(25.0f);
    ticker->update(&animation);
    EXPECT_EQ(actor->received.size(), 1u);
    EXPECT_FLOAT_EQ(ticker->elapsed, 16.0f);
    ticker->restart();
    EXPECT_FALSE(ticker->isActive());

    eRef<eTicker> every(new eTicker);
    every->begin(actor, nullptr);
    every->start();
    actor->received.clear();
    every->update(&animation);
    every->update(&animation);
    EXPECT_EQ(actor->received, (std::vector<std::string>{"tick", "tick"})) << "interval 0: every update";
}

TEST(AnimNotifier, FramesFireWhenPassedAndFrameZeroOnlyAtANewTrack) {
    eRef<CountingActor> actor(new CountingActor);
    eRef<eAnimNotyfier> notifier(new eAnimNotyfier);
    notifier->frameA = 0;
    notifier->frameB = 5;
    notifier->begin(actor, nullptr);
    notifier->restart();
    eAnimate animation;
    // Held by reference, so the track and frame written in the loop are what the notifier sees
    // through the animation.
    ePlayRecord& record = animation.head();
    record.rangeStart = 0.0f;
    record.rangeEnd = 10.0f;
    // One update per step. Going from 4 to 6 passes frame 5 and fires B; dropping from 9 to 2 on
    // the same track fires nothing, as frame 5 is not reached and the track is not new; track 2
    // fires A although it is first seen at frame 1.
    struct Step {
        int track;
        float frame;
        std::vector<std::string> expected;
    } steps[] = {
        {1, 0.0f, {"notifyFrameA"}}, {1, 4.0f, {}}, {1, 6.0f, {"notifyFrameB"}}, {1, 9.0f, {}}, {1, 2.0f, {}},
        {2, 1.0f, {"notifyFrameA"}},
    };
    for (const Step& s : steps) {
        record.trackIndex = s.track;
        record.frame = s.frame;
        actor->received.clear();
        notifier->update(&animation);
        EXPECT_EQ(actor->received, s.expected) << s.track << " " << s.frame;
    }
    eRef<eAnimNotyfier> off(new eAnimNotyfier);
    off->begin(actor, nullptr);
    actor->received.clear();
    for (float frame : {0.0f, 3.0f, 9.0f}) {
        record.frame = frame;
        off->update(&animation);
    }
    EXPECT_TRUE(actor->received.empty()) << "frames of -1 never fire";
}

} // namespace

namespace {

// A body with an idle track and a 30-frame blink; two eyes under a head.
class SubActor : public ::testing::Test {
protected:
    void SetUp() override {
        actor = new CountingActor;
        eAnimate& body = *actor->animation();
        // With the list emptied first, idle becomes track 0 and the blink track 1, the index the
        // looping test expects.
        body.clearTracks();
        body.addTrack(new eTrack(eString("idle"), 0.0f, 100.0f, 0));
        body.addTrack(new eTrack(eString("eyes/close_eyes"), 200.0f, 230.0f, 0));
        head = new eTransform(eString("head"), actor);
        left = new eTransform(eString("eyeL"), head);
        right = new eTransform(eString("eyeR"), head);
        sub = new eSubActor;
        sub->childName = eString("eyeL");
        sub->child2Name = eString("eyeR");
    }
    // Frames of the pivot's own animation until the blend-out starts; -1 when it never does.
    int framesUntilBlendOut(int limit) {
        for (int f = 1; f <= limit; ++f) {
            // The pivot's animation has to advance before the sub-actor looks at it, or the count
            // would lag by a frame.
            sub->pivot->animation()->update(1.0f);
            sub->update(nullptr);
            if (sub->blendingOut)
                return f;
        }
        return -1;
    }

    eRef<CountingActor> actor;
    eRef<eTransform> head, left, right;
    eRef<eSubActor> sub;
};

TEST_F(SubActor, TheEyesMoveUnderThePivotAndAllComeBackAtEnd) {
    sub->begin(actor, nullptr);
    ASSERT_TRUE(sub->pivot);
    EXPECT_EQ(left->getParent(), sub->pivot.get());
    EXPECT_EQ(right->getParent(), sub->pivot.get());
    EXPECT_EQ(sub->pivot->getParent(), head.get());
    // animName keeps its default here and finds the blink, whose length is 230 - 200 = 30 frames.
    EXPECT_FLOAT_EQ(sub->animLength, 30.0f);
    sub->end(actor, nullptr);
    EXPECT_EQ(left->getParent(), head.get());
    EXPECT_EQ(right->getParent(), head.get());
    // Only the two eyes remain, so the pivot has left the head too.
    EXPECT_EQ(head->childCount(), 2);
}

// Looping (the prefix in any case), the blend-out still starts at animLength - blendOutTime.
TEST_F(SubActor, ALoopingBlinkStillBlendsOutBeforeItsEnd) {
    sub->animName = eString("LOOP  eyes/close_eyes");
    sub->begin(actor, nullptr);
    EXPECT_TRUE(sub->looping);
    EXPECT_EQ(sub->trackIndex, 1);
    EXPECT_EQ(sub->pivot->animation()->track(1)->loopMode(), 1);
    EXPECT_NE(sub->pivot->animation()->track(1), actor->animation()->track(1)) << "a looping copy";
    sub->activatePivot();
    EXPECT_TRUE(sub->isActive());
    // The limit is twice the 30-frame blink; a loop that never blends out returns -1 and fails the
    // lower bound.
    const int frames = framesUntilBlendOut(60);
    EXPECT_GE(frames, 20);
    EXPECT_LE(frames, 22);
    sub->end(actor, nullptr);
}

TEST_F(SubActor, WithoutARandomTimeItOnlyPlaysWhenAsked) {
    sub->minRandomTime = 0.0f;
    sub->begin(actor, nullptr);
    sub->restart();
    for (int i = 0; i < 5; ++i)
        sub->update(nullptr);
    EXPECT_FALSE(sub->isActive());
    sub->activatePivot();
    EXPECT_TRUE(sub->isActive());
    sub->end(actor, nullptr);
}

} // namespace
