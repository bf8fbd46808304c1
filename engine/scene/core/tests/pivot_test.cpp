#include "engine/anim/track.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

class PivotTest : public SceneTest {
protected:
    void TearDown() override {
        setObserverLookup(nullptr);
        SceneTest::TearDown();
    }
};

class CountingNode : public eNode {
public:
    explicit CountingNode(eGroup* parent) : eNode(eString("counter"), parent) {}
    void updateFrame(eAnimate*, float, float, const eSRP*, bool) override { ++updates; }
    int updates = 0;
};

eObserver* theObserver = nullptr;

TEST_F(PivotTest, NewPivotsCarryTheirFlags) {
    eRef<ePivot> pivot(new ePivot(eString("p")));
    EXPECT_EQ(pivot->getFlags(), eNode::INITIAL_FLAGS | ePivot::PIVOT_FLAGS);
    struct Case {
        const char* message;
        std::uint32_t flag;
        bool on;
    } cases[] = {
        {"disableSRPInheritance", eNode::INHERIT_SRP, false},
        {"enableSRPInheritance", eNode::INHERIT_SRP, true},
        {"enableAnimInheritance", eNode::INHERIT_ANIM, true},
        {"disableAnimInheritance", eNode::INHERIT_ANIM, false},
        {"setCtrlBlendDisabled", eNode::CTRL_BLEND, false},
        {"setCtrlBlendEnabled", eNode::CTRL_BLEND, true},
        {"disableRelativeCtrl", eNode::CTRL_RELATIVE, false},
        {"enableRelativeCtrl", eNode::CTRL_RELATIVE, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pivot->sendMsg(pivot, c.message), 1) << c.message;
        EXPECT_EQ(pivot->hasFlags(c.flag), c.on) << c.message;
    }
}

TEST_F(PivotTest, FarFromTheObserverTheAlwaysUpdatedNodesUpdateInstead) {
    eRef<eObserver> observer(new eObserver(eString("eye")));
    theObserver = observer;
    setObserverLookup([] { return theObserver; });
    eRef<ePivot> pivot(new ePivot(eString("p")));
    CountingNode* child = new CountingNode(pivot);
    eRef<CountingNode> always(new CountingNode(nullptr));
    pivot->addAlwaysUpdated(always);
    pivot->setUpdateDistance(100.0f);
    struct Case {
        float distance;
        bool childUpdated;
    } cases[] = {{0.0f, true}, {1123.0f, true}, {1125.0f, false}, {5000.0f, false}, {50.0f, true}};
    for (const Case& c : cases) {
        observer->setPosition(ePoint3(0.0f, c.distance, 0.0f));
        child->updates = always->updates = 0;
        pivot->updateFrame(pivot->animation(), 1.0f, 0.0f, nullptr, false);
        EXPECT_EQ(child->updates, c.childUpdated ? 1 : 0) << c.distance;
        EXPECT_EQ(always->updates, c.childUpdated ? 0 : 1) << c.distance;
    }
    theObserver = nullptr;
}

TEST_F(PivotTest, PlayTruncatesTheTrackNumberAndRefusesOthers) {
    eRef<ePivot> pivot(new ePivot(eString("horse")));
    for (const char* name : {"stand", "walk", "trot"})
        pivot->animation()->addTrack(new eTrack(eString(name), 0.0f, 30.0f, 0));
    struct Case {
        float value;
        int track; // -1: nothing plays.
    } cases[] = {{2.9f, 2}, {-0.5f, 0}, {1.0f, 1}, {5.0f, -1}, {3.0f, -1}, {-1.0f, -1}};
    for (const Case& c : cases) {
        pivot->animation()->play(1, 0.0f, 0.0f, 0.0f);
        pivot->animation()->head().trackIndex = 7;
        std::string printed = stdoutOf([&] { pivot->sendMsg(pivot, "play", c.value); });
        if (c.track < 0) {
            EXPECT_EQ(pivot->animation()->head().trackIndex, 7) << c.value;
            EXPECT_NE(printed.find("horse trackID " + std::to_string(int(c.value)) + " out of range."),
                      std::string::npos)
                << printed;
        } else {
            EXPECT_EQ(pivot->animation()->head().trackIndex, c.track) << c.value;
            EXPECT_EQ(printed, "") << c.value;
        }
    }
    pivot->setFlags(eNode::FROZEN, true);
    pivot->animation()->head().trackIndex = 7;
    pivot->sendMsg(pivot, "play", 1.0f);
    EXPECT_EQ(pivot->animation()->head().trackIndex, 7) << "a frozen pivot ignores play";
}

TEST_F(PivotTest, WithoutInheritanceTheWorldTransformStaysAndTheBoundIsDirtied) {
    eRef<ePivot> parent(new ePivot(eString("parent")));
    ePivot* pivot = new ePivot(eString("child"), parent);
    (new eNode(eString("leaf"), pivot))->setBoundSphere(ePoint3(0, 0, 0), 1.0f);
    pivot->setFlags(eNode::INHERIT_SRP, false);
    eSRP place = eSRP::identity();
    place.position = ePoint3(1, 0, 0);
    pivot->setSRP(place);
    eSRP moved = eSRP::identity();
    moved.position = ePoint3(0, 50, 0);
    parent->getBound();
    pivot->updateFrame(pivot->animation(), 1.0f, 0.0f, &moved, true);
    EXPECT_EQ(pivot->getWorldSRP().position.y, 0.0f);
    EXPECT_TRUE(pivot->hasFlags(eNode::BOUND_DIRTY));

    pivot->setFlags(eNode::INHERIT_SRP, true);
    pivot->updateFrame(pivot->animation(), 1.0f, 0.0f, &moved, true);
    EXPECT_NEAR(pivot->getWorldSRP().position.y, 50.0f, 1e-5f);
}

TEST_F(PivotTest, SetRotZTurnsAboutZ) {
    eRef<ePivot> pivot(new ePivot(eString("p")));
    pivot->sendMsg(pivot, "setRotZ", 90.0f);
    eQuat expected = eQuat::fromAxisAngle16(ePoint3(0, 0, 1), 16384);
    const eQuat& got = pivot->getLocalSRP().rotation;
    EXPECT_NEAR(std::fabs(got.x * expected.x + got.y * expected.y + got.z * expected.z + got.w * expected.w),
                1.0f, 1e-5f);
}

} // namespace
