/*
 * Exercises ePivot through its messages, its frame update and the evaluation of its children, and
 * checks flags, track numbers, transforms and bounds afterwards. The small graphs hold their root
 * in an eRef, while children are made with a parent and kept as raw pointers that stay good as
 * long as the root does. The case tables run in order on one pivot, so state left by one row is
 * the start of the next. The distance test also goes through a namespace-level observer pointer,
 * and the fixture takes the lookup away again.
 */
#include "engine/anim/leaf_ctrl.h"
#include "engine/anim/multi_ctrl.h"
#include "engine/anim/srp_combine_ctrl.h"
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
    // Does not call the base, so the count shows only whether a parent's update reached this node.
    void updateFrame(eAnimate*, float, float, const eSRP*, bool) override { ++updates; }
    int updates = 0;
};

// The lookup lambda captures nothing, so the observer must be reachable from namespace scope. This
// pointer owns nothing; the test's eRef does.
eObserver* theObserver = nullptr;

class HookedPivot : public ePivot {
public:
    HookedPivot(const char* name, eGroup* parent) : ePivot(eString(name), parent) {}
    void frameHook(float) override { ++hooks; }
    int hooks = 0;
};

// A transform at height z0 in track 0 and z1 in every other track.
eTransform* keyedTransform(const char* name, eGroup* parent, float z0, float z1) {
    eTransform* transform = new eTransform(eString(name), parent);
    eRef<eSRPMultiCtrl> ctrl(new eSRPMultiCtrl);
    // A child's index is its track number: the first pass adds z0 at index 0, the second z1 at
    // index 1.
    for (float z : {z0, z1})
        ctrl->addChild(new eSRPCombineCtrl(nullptr, nullptr, new ePoint3LeafCtrl(ePoint3(0.0f, 0.0f, z))));
    transform->setSRPCtrl(ctrl.get());
    return transform;
}

TEST_F(PivotTest, NewPivotsCarryTheirFlags) {
    eRef<ePivot> pivot(new ePivot(eString("p")));
    // Comparing the whole word also catches a flag that should not be there.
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
    // Each flag is driven both ways on the same pivot, so the second message of a pair must undo
    // the first.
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
    // It has no parent, so the pivot can reach it only through the always-updated list.
    eRef<CountingNode> always(new CountingNode(nullptr));
    pivot->addAlwaysUpdated(always);
    pivot->setUpdateDistance(100.0f);
    struct Case {
        // With the distance set to 100, children still update at 1123 and stop at 1125, so the
        // switch lies between 1023 and 1025 units beyond the set distance. The last row comes back
        // near to show that the children resume.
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
    // The observer dies with this scope, before TearDown removes the lookup, so the pointer must
    // not outlive it.
    theObserver = nullptr;
}

TEST_F(PivotTest, PlayTruncatesTheTrackNumberAndRefusesOthers) {
    eRef<ePivot> pivot(new ePivot(eString("horse")));
    for (const char* name : {"stand", "walk", "trot"})
        pivot->animation()->addTrack(new eTrack(eString(name), 0.0f, 30.0f, 0));
    struct Case {
        float value;
        // Truncation goes toward zero: 2.9 gives 2 and -0.5 gives 0, both valid. With three
        // tracks, 3.0 is the first number too high and -1.0 the first too low.
        int track; // -1: nothing plays.
    } cases[] = {{2.9f, 2}, {-0.5f, 0}, {1.0f, 1}, {5.0f, -1}, {3.0f, -1}, {-1.0f, -1}};
    for (const Case& c : cases) {
        pivot->animation()->play(1, 0.0f, 0.0f, 0.0f);
        // None of the three tracks has number 7, so a 7 still there afterwards means that play
        // changed nothing.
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
    // Track 1 exists, so only the FROZEN flag can hold this play back.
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
    // Asks for the bound before the update, so that BOUND_DIRTY afterwards can be put down to the
    // update and not to building the graph.
    parent->getBound();
    pivot->updateFrame(pivot->animation(), 1.0f, 0.0f, &moved, true);
    EXPECT_EQ(pivot->getWorldSRP().position.y, 0.0f);
    EXPECT_TRUE(pivot->hasFlags(eNode::BOUND_DIRTY));

    pivot->setFlags(eNode::INHERIT_SRP, true);
    // The arguments are the same as before and only INHERIT_SRP differs: y now takes the parent's
    // 50, where it stayed 0 without the flag.
    pivot->updateFrame(pivot->animation(), 1.0f, 0.0f, &moved, true);
    EXPECT_NEAR(pivot->getWorldSRP().position.y, 50.0f, 1e-5f);
}

TEST_F(PivotTest, SetRotZTurnsAboutZ) {
    eRef<ePivot> pivot(new ePivot(eString("p")));
    pivot->sendMsg(pivot, "setRotZ", 90.0f);
    // 16384 is a quarter of 65536, the same quarter turn as the 90 degrees sent in the message.
    eQuat expected = eQuat::fromAxisAngle16(ePoint3(0, 0, 1), 16384);
    const eQuat& got = pivot->getLocalSRP().rotation;
    // A quaternion and its negative are the same rotation, so the test takes the absolute dot
    // product, which is 1 for either sign.
    EXPECT_NEAR(std::fabs(got.x * expected.x + got.y * expected.y + got.z * expected.z + got.w * expected.w),
                1.0f, 1e-5f);
}

// Posing a pivot's children with another animation state: its transforms take that state's values
// under the pivot's world transform; a pivot inside keeps its own state for its subtree unless it
// inherits; no clock runs, no script hook and no node's update is called.
TEST_F(PivotTest, EvaluatingTheChildrenWithAStatePosesThemWithoutRunningAnything) {
    eRef<ePivot> actor(new ePivot(eString("actor")));
    actor->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(100.0f, 0.0f, 0.0f)));
    // The children are posed under the actor's world transform, so it must be brought up to date
    // first.
    actor->updateWorldSRP();
    eTransform* own = keyedTransform("own", actor, 1.0f, 2.0f);
    HookedPivot* apart = new HookedPivot("apart", actor);
    eTransform* apartChild = keyedTransform("apartChild", apart, 10.0f, 20.0f);
    HookedPivot* inheriting = new HookedPivot("inheriting", actor);
    inheriting->setFlags(eNode::INHERIT_ANIM, true);
    eTransform* inheritingChild = keyedTransform("inheritingChild", inheriting, 10.0f, 20.0f);
    CountingNode* counter = new CountingNode(actor);
    const float clock = apart->animation()->outerTime();

    eAnimate pose;
    // Track 1 selects the second height: "own" goes to 2 and the inheriting pivot's child to 20,
    // while the child of "apart" stays at its track 0 height of 10.
    pose.playUnbounded(1, 0.0f);
    actor->evaluateChildren(&pose);
    EXPECT_EQ(own->getLocalSRP().position, ePoint3(0.0f, 0.0f, 2.0f));
    EXPECT_EQ(own->getWorldSRP().position, ePoint3(100.0f, 0.0f, 2.0f));
    EXPECT_EQ(apartChild->getLocalSRP().position.z, 10.0f);
    // Keeping its own animation state does not cut "apart" off from the actor's transform: x is
    // still 100.
    EXPECT_EQ(apartChild->getWorldSRP().position, ePoint3(100.0f, 0.0f, 10.0f));
    EXPECT_EQ(inheritingChild->getLocalSRP().position.z, 20.0f);
    EXPECT_EQ(apart->hooks + inheriting->hooks, 0);
    EXPECT_EQ(counter->updates, 0);
    EXPECT_EQ(apart->animation()->outerTime(), clock);

    // The actor's own state puts them back.
    actor->evaluateChildren(actor->animation());
    EXPECT_EQ(own->getLocalSRP().position.z, 1.0f);
    EXPECT_EQ(inheritingChild->getLocalSRP().position.z, 10.0f);
}

} // namespace
