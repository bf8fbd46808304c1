#include "engine/anim/leaf_ctrl.h"
#include "engine/anim/srp_combine_ctrl.h"
#include "engine/scene/core/ik_limb.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/core/transform.h"
#include "lang/cloner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float PI = 3.14159265f;

void expectPoint(const ePoint3& a, const ePoint3& b, float tolerance, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

eSRPCombineCtrl* constantSRP(const eSRP& srp) {
    return new eSRPCombineCtrl(new eFloatLeafCtrl(srp.scale), new eRotationLeafCtrl(srp.rotation),
                               new ePoint3LeafCtrl(srp.position));
}

// A twist the test sets.
class TwistCtrl : public eCtrl<float> {
public:
    float evaluate(float) override { return value; }
    void setValue(float v) { value = v; }
    float value = 0.0f;
};

eSRP at(const ePoint3& position, float scale = 1.0f, eQuat rotation = eQuat::identity()) {
    return eSRP(scale, rotation, position);
}

// A hip placed in the world, a three-bone leg below it, and a goal and a pole beside the leg.
class IKLimb : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        root = new eTransform(eString("root"));
        hip = new eTransform(eString("hip"), root);
        upper = new eTransform(eString("upper"), hip);
        lower = new eTransform(eString("lower"), upper);
        end = new eTransform(eString("end"), lower);
        goal = new eTransform(eString("goal"), root);
        pole = new eTransform(eString("pole"), root);
        hip->setWorldSRP(hipWorld);
    }

    // The chain wired on the bones: the upper bone starts at (1, 0, 0) under the hip with the
    // given scale; the lower and end bones are animated to a fixed turn that the solve overrides
    // (lower) or keeps (end).
    void makeLeg(float upperLength, float lowerLength, std::uint8_t flags = 0, float upperScale = 1.0f,
                 bool withPole = false, eCtrl<float>* storedTwist = nullptr) {
        eIKLimbChain chain;
        chain.upperLength = upperLength;
        chain.lowerLength = lowerLength;
        chain.flags = flags;
        chain.completeFrame();
        twist = new TwistCtrl;
        proxy = new eIKLimbChainProxy(chain, storedTwist ? storedTwist : twist, end);
        hip->setVisCtrl(proxy);
        eTransform* bones[] = {upper, lower, end};
        const eSRP animated[] = {at(ePoint3(1, 0, 0), upperScale), at(ePoint3(9, 9, 9), 1.0f, lowerTurn),
                                 at(ePoint3(9, 9, 9), 1.0f, endTurn)};
        for (int i = 0; i < 3; ++i) {
            slaves[i] = new eIKLimbSlaveCtrl;
            slaves[i]->setUp(proxy, i, bones[i], goal, withPole ? pole.get() : nullptr,
                             constantSRP(animated[i]));
            bones[i]->setSRPCtrl(slaves[i]);
        }
        for (eIKLimbSlaveCtrl* slave : slaves)
            slave->setSlaves(slaves[0], slaves[1], slaves[2]);
    }

    // Evaluates the bones in scene order and answers the end bone's world position.
    ePoint3 solvedEnd(float frame = 0.0f) {
        eSRP world = hipWorld;
        for (eIKLimbSlaveCtrl* slave : slaves)
            world = slave->evaluate(frame) * world;
        return world.position;
    }
    ePoint3 kneeWorld() { return (slaves[1]->pose() * (slaves[0]->pose() * hipWorld)).position; }
    ePoint3 upperWorld() { return (slaves[0]->pose() * hipWorld).position; }

    void placeGoal(const ePoint3& inHipSpace) { goal->setWorldSRP(at(hipWorld.transformPoint(inHipSpace))); }

    const eSRP hipWorld{2.0f, eQuat::fromAxisAngle(0.0f, 0.0f, 1.0f, 0.5f), ePoint3(10, 20, 30)};
    const eQuat lowerTurn = eQuat::fromAxisAngle(0.0f, 1.0f, 0.0f, 0.3f);
    const eQuat endTurn = eQuat::fromAxisAngle(1.0f, 0.0f, 0.0f, 0.2f);
    eRef<eTransform> root;
    eTransform* hip = nullptr;
    eTransform* upper = nullptr;
    eTransform* lower = nullptr;
    eTransform* end = nullptr;
    eRef<eTransform> goal;
    eRef<eTransform> pole;
    eIKLimbChainProxy* proxy = nullptr;
    TwistCtrl* twist = nullptr;
    eIKLimbSlaveCtrl* slaves[3] = {};
};

// Goals within reach are reached; farther ones leave the limb straight towards them; nearer ones
// than the bones allow fold it; no length gives a straight limb of none; never NaN.
TEST_F(IKLimb, TheEndReachesOrPointsAtTheGoal) {
    struct Case {
        const char* what;
        float upperLength, lowerLength, upperScale;
        ePoint3 goal;        // in the hip's space
        ePoint3 expectedEnd; // in the hip's space
        float kneeBend;
    };
    const float right = PI / 2;
    const Case cases[] = {
        {"reachable along X", 3, 4, 1, {6, 0, 0}, {6, 0, 0}, right},
        {"reachable off the axes", 3, 4, 1, {3, 3, 4}, {3, 3, 4}, -1},
        {"reachable with a scaled upper bone", 3, 4, 2, {11, 0, 0}, {11, 0, 0}, right},
        {"out of reach: straight", 3, 4, 1, {21, 0, 0}, {8, 0, 0}, 0},
        {"out of reach off the axes", 3, 4, 1, {1, 0, -20}, {1, 0, -7}, 0},
        {"at the joint, upper longer: folded", 4, 3, 1, {1, 0, 0}, {2, 0, 0}, PI},
        {"nearer than the lower bone's surplus: folded back", 1, 3, 1, {2, 0, 0}, {3, 0, 0}, PI},
        {"at the joint, lower longer", 1, 3, 1, {1, 0, 0}, {3, 0, 0}, PI},
        {"bones of no length", 0, 0, 1, {5, 0, 0}, {1, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeLeg(c.upperLength, c.lowerLength, 0, c.upperScale);
        placeGoal(c.goal);
        const ePoint3 reached = solvedEnd();
        ASSERT_FALSE(std::isnan(reached.x) || std::isnan(reached.y) || std::isnan(reached.z));
        // A goal on the joint has no direction of its own: only the distance is certain.
        if (c.goal == ePoint3(1, 0, 0)) {
            EXPECT_NEAR((reached - upperWorld()).length(), hipWorld.scale * (c.expectedEnd - c.goal).length(),
                        2e-3f);
        } else {
            expectPoint(reached, hipWorld.transformPoint(c.expectedEnd), 2e-3f, "end");
        }
        if (c.kneeBend >= 0.0f) {
            EXPECT_NEAR(proxy->chain.kneeBend, c.kneeBend, 1e-4f);
        }
        // The end bone keeps its animated turn; the lower bone's is the knee's.
        EXPECT_EQ(slaves[2]->pose().rotation, endTurn);
        expectPoint(slaves[2]->pose().position, ePoint3(c.lowerLength, 0, 0), 0.0f, "end bone");
        expectPoint(slaves[1]->pose().position, ePoint3(c.upperLength, 0, 0), 0.0f, "lower bone");
        // The solve puts the stored frame back.
        EXPECT_EQ(proxy->chain.frame, eQuat::identity());
    }
}

// Without a pole the knee bends in the stored plane turned by the twist; with a pole it bends
// towards the pole, in the plane of goal and pole, and the twist counts for nothing.
TEST_F(IKLimb, TheKneeBendsInThePlaneOfTheFrameTwistOrPole) {
    const ePoint3 target(4, 2, 1);
    makeLeg(3, 4);
    placeGoal(target);
    const ePoint3 G = target - ePoint3(1, 0, 0);
    for (float t : {0.0f, 0.7f, -1.9f}) {
        SCOPED_TRACE(t);
        twist->setValue(t);
        expectPoint(solvedEnd(), hipWorld.transformPoint(target), 2e-3f, "reached");
        EXPECT_FLOAT_EQ(proxy->chain.twist, t);
    }
    // Untwisted, the knee stays in the plane that holds the goal direction and the stored frame's
    // Y turned towards it (its normal is G x (Z x G) for Z = (0, 0, 1)).
    twist->setValue(0.0f);
    solvedEnd();
    const ePoint3 knee = hipWorld.inverse().transformPoint(kneeWorld()) - ePoint3(1, 0, 0);
    const ePoint3 inPlane = ePoint3(0, 0, 1).cross(G);
    EXPECT_NEAR(knee.dot(G.cross(inPlane).normalized()), 0.0f, 1e-3f);

    const ePoint3 poleAt(1, -5, 6);
    makeLeg(3, 4, 0, 1.0f, true);
    placeGoal(target);
    pole->setWorldSRP(at(hipWorld.transformPoint(poleAt)));
    for (float t : {0.0f, 1.3f}) {
        SCOPED_TRACE(t);
        twist->setValue(t);
        expectPoint(solvedEnd(), hipWorld.transformPoint(target), 2e-3f, "reached with a pole");
        EXPECT_EQ(proxy->chain.twist, 0.0f);
        const ePoint3 bent = hipWorld.inverse().transformPoint(kneeWorld()) - ePoint3(1, 0, 0);
        const ePoint3 V = poleAt - ePoint3(1, 0, 0);
        EXPECT_NEAR(bent.dot(G.cross(V).normalized()), 0.0f, 1e-3f) << "in the plane of goal and pole";
        const ePoint3 towardsPole = V - G * (V.dot(G) / G.dot(G));
        EXPECT_GT(bent.dot(towardsPole), 0.5f) << "on the pole's side";
    }
    EXPECT_EQ(proxy->chain.axisZ, ePoint3(0, 0, 1)) << "the stored frame is put back";
}

// A frame that follows the goal's parent turns the bend plane with it; a stretched two-bone chain
// points at the goal, its lower bone at the lower length and turned as animated.
TEST_F(IKLimb, FollowedFramesAndStretchedChains) {
    eTransform* hand = new eTransform(eString("hand"), root);
    goal->detach();
    hand->attachChild(goal);
    const ePoint3 target(6, 0, 0);
    makeLeg(3, 4, eIKLimbChain::FOLLOW_GOAL_PARENT);
    placeGoal(target);
    hand->setWorldSRP(hipWorld);
    solvedEnd();
    const ePoint3 flat = hipWorld.inverse().transformPoint(kneeWorld());
    EXPECT_NEAR(flat.z, 0.0f, 1e-4f) << "the parents agree: the stored plane";
    EXPECT_GT(flat.y, 1.0f);
    hand->setWorldSRP(
        eSRP(1.0f, eQuat::fromAxisAngle(1.0f, 0.0f, 0.0f, PI / 2) * hipWorld.rotation, ePoint3(0, 0, 0)));
    expectPoint(solvedEnd(), hipWorld.transformPoint(target), 2e-3f, "reached after the turn");
    const ePoint3 turned = hipWorld.inverse().transformPoint(kneeWorld());
    EXPECT_NEAR(turned.y, 0.0f, 1e-3f) << "the plane turned a quarter about X";
    EXPECT_NEAR(std::fabs(turned.z), flat.y, 1e-3f);

    makeLeg(3, 4, eIKLimbChain::STRETCHED_TWO_BONES);
    slaves[0]->setSlaves(slaves[0], slaves[1], nullptr);
    twist->setValue(0.8f);
    placeGoal(ePoint3(1, 5, 0));
    const eSRP upperPose = slaves[0]->evaluate(0.0f);
    EXPECT_EQ(proxy->chain.twist, 0.0f);
    expectPoint(upperPose.rotation.rotate(ePoint3(1, 0, 0)), ePoint3(0, 1, 0), 1e-5f, "straight at the goal");
    expectPoint(slaves[1]->pose().position, ePoint3(4, 0, 0), 0.0f, "lower bone");
    EXPECT_EQ(slaves[1]->pose().rotation, lowerTurn);
    EXPECT_EQ(slaves[2]->pose(), eSRP::identity()) << "not a bone of a two-bone chain";
}

// The lower slaves answer what the upper one's last solve left; a proxy's visibility is full;
// damaged wiring (no chain, a ring of controllers) answers the pose instead of faulting.
TEST_F(IKLimb, SlavesAnswerTheLastSolve) {
    makeLeg(3, 4);
    placeGoal(ePoint3(6, 0, 0));
    EXPECT_EQ(proxy->evaluate(3.0f), 1.0f);
    EXPECT_TRUE(proxy->isAnimated() && slaves[1]->isAnimated());
    slaves[0]->evaluate(0.0f);
    const eSRP knee = slaves[1]->pose();
    placeGoal(ePoint3(2, 3, 0));
    EXPECT_EQ(slaves[1]->evaluate(0.0f), knee) << "not solved again by a lower bone";
    slaves[0]->evaluate(0.0f);
    EXPECT_NE(slaves[1]->evaluate(0.0f), knee);

    eRef<eIKLimbSlaveCtrl> loose(new eIKLimbSlaveCtrl);
    EXPECT_EQ(loose->evaluate(1.0f), eSRP::identity());
    eIKLimbSlaveCtrl* ring = new eIKLimbSlaveCtrl;
    ring->setUp(proxy, 0, upper, goal, nullptr, slaves[0]);
    slaves[0]->setUp(proxy, 0, upper, goal, nullptr, ring);
    slaves[0]->setSlaves(slaves[0], slaves[1], slaves[2]);
    slaves[0]->evaluate(0.0f);
    EXPECT_FALSE(std::isnan(slaves[0]->pose().rotation.w));
    slaves[0]->setUp(proxy, 0, upper, goal, nullptr, nullptr);
}

// Written at 177 and read back: the chain's record with its frame rebuilt, the slaves wired to the
// same chain, nodes and each other; before 174 there is no pole.
TEST_F(IKLimb, ArchivesKeepTheWiring) {
    [[maybe_unused]] LeaksIgnored leaks;
    makeLeg(3, 4, 0, 1.0f, true, new eFloatLeafCtrl(0.25f));
    eRef<eCtrl<float>> unused(twist);
    proxy->chain.axisX = ePoint3(0, 1, 0);
    proxy->chain.axisZ = ePoint3(1, 0, 0);
    proxy->chain.flags = eIKLimbChain::FOLLOW_GOAL_PARENT;
    for (int version : {177, 173}) {
        SCOPED_TRACE(version);
        eRef<eTransform> back = roundTrip(root.get(), version);
        ASSERT_TRUE(back);
        auto* hipBack = static_cast<eTransform*>(back->findChild(eString("hip")));
        ASSERT_TRUE(hipBack);
        auto* upperBack = static_cast<eTransform*>(hipBack->child(0));
        auto* lowerBack = static_cast<eTransform*>(upperBack->child(0));
        auto* endBack = static_cast<eTransform*>(lowerBack->child(0));
        ASSERT_TRUE(hipBack->getVisCtrl()->isKindOf(&eIKLimbChainProxy::typeInfo));
        auto* proxyBack = static_cast<eIKLimbChainProxy*>(hipBack->getVisCtrl());
        EXPECT_EQ(proxyBack->chain.upperLength, 3.0f);
        EXPECT_EQ(proxyBack->chain.lowerLength, 4.0f);
        EXPECT_EQ(proxyBack->chain.flags, eIKLimbChain::FOLLOW_GOAL_PARENT);
        expectPoint(proxyBack->chain.axisY, ePoint3(0, 0, 1), 1e-6f, "Y = Z x X");
        expectPoint(proxyBack->chain.frame.rotate(ePoint3(1, 0, 0)), ePoint3(0, 1, 0), 1e-6f, "frame's X");
        EXPECT_EQ(proxyBack->endBone(), endBack);
        ASSERT_TRUE(proxyBack->inner());
        EXPECT_EQ(proxyBack->twistAt(0.0f), 0.25f);
        eTransform* bones[] = {upperBack, lowerBack, endBack};
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(bones[i]->getSRPCtrl()->isKindOf(&eIKLimbSlaveCtrl::typeInfo));
            auto* slave = static_cast<eIKLimbSlaveCtrl*>(bones[i]->getSRPCtrl());
            EXPECT_EQ(slave->chain(), proxyBack);
            EXPECT_EQ(slave->boneIndex(), i);
            EXPECT_EQ(slave->boneNode(), bones[i]);
            EXPECT_EQ(slave->goal(), back->findChild(eString("goal")));
            EXPECT_EQ(slave->pole(), version >= 174 ? back->findChild(eString("pole")) : nullptr);
            EXPECT_EQ(slave->pose(), slaves[i]->pose());
            ASSERT_TRUE(slave->inner());
            for (int j = 0; j < 3; ++j)
                EXPECT_EQ(slave->slave(j), bones[j]->getSRPCtrl());
        }
    }
}

// A copy of the actor's subtree gets slaves and a chain of its own (even when the cloner shares
// controllers) wired to the copied bones, while a goal outside the copy stays the one reached for.
TEST_F(IKLimb, ClonesCopyTheLimbAndKeepOutsideGoals) {
    makeLeg(3, 4);
    eCloner cloner;
    eRef<eTransform> copy(static_cast<eTransform*>(cloner.clone(hip)));
    auto* upperCopy = static_cast<eTransform*>(copy->child(0));
    auto* lowerCopy = static_cast<eTransform*>(upperCopy->child(0));
    auto* slave = static_cast<eIKLimbSlaveCtrl*>(upperCopy->getSRPCtrl());
    ASSERT_TRUE(slave && slave != slaves[0]);
    EXPECT_NE(copy->getVisCtrl(), proxy);
    EXPECT_EQ(slave->chain(), copy->getVisCtrl());
    EXPECT_EQ(slave->boneNode(), upperCopy);
    EXPECT_EQ(slave->slave(1), lowerCopy->getSRPCtrl());
    EXPECT_EQ(slave->goal(), goal.get());
    EXPECT_EQ(slave->inner(), slaves[0]->inner()) << "the bone's own animation is shared";
    EXPECT_EQ(static_cast<eIKLimbChainProxy*>(copy->getVisCtrl())->endBone(), lowerCopy->child(0));
}

// The sort puts goal and pole branches that came after the limb's branch before it; others stay.
TEST_F(IKLimb, SortingPutsGoalsBeforeTheirBones) {
    eRef<eTransform> level(new eTransform(eString("level")));
    new eTransform(eString("before"), level);
    eTransform* actor = new eTransform(eString("actor"), level);
    new eTransform(eString("unrelated"), level);
    eTransform* later = new eTransform(eString("later"), level);
    eTransform* laterGoal = new eTransform(eString("laterGoal"), later);
    eTransform* bone = new eTransform(eString("bone"), actor);
    eTransform* ownGoal = new eTransform(eString("ownGoal"), actor);
    eTransform* poleAfter = new eTransform(eString("poleAfter"), level);
    eIKLimbSlaveCtrl* slave = new eIKLimbSlaveCtrl;
    // The bone's slave wraps a second one, whose goal comes after the bone inside the actor.
    eIKLimbSlaveCtrl* wrapped = new eIKLimbSlaveCtrl;
    wrapped->setUp(nullptr, 1, bone, ownGoal, nullptr, nullptr);
    slave->setUp(nullptr, 1, bone, laterGoal, poleAfter, wrapped);
    bone->setSRPCtrl(slave);
    sortIKLimbs(level);
    std::vector<std::string> order;
    for (int i = 0; i < level->childCount(); ++i)
        order.push_back(level->child(i)->getName().c_str());
    EXPECT_EQ(order, (std::vector<std::string>{"before", "later", "poleAfter", "actor", "unrelated"}));
    EXPECT_EQ(actor->child(0), ownGoal) << "the wrapped slave's goal";
    EXPECT_EQ(actor->child(1), bone);
}

} // namespace
