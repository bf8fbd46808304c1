#include "gadgets/actor/anim_timers.h"
#include "lang/msg.h"
#include "script/runtime/actor/actor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class CountingActor : public Actor {
public:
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
    for (int i = 0; i < 31; ++i)
        ticker->update(&animation);
    EXPECT_EQ(actor->received.size(), 3u);
    actor->received.clear();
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
    ePlayRecord& record = animation.head();
    record.rangeStart = 0.0f;
    record.rangeEnd = 10.0f;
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
