/*
 * Checks how an agent picks a target by name, reports arrival and turns down targets it cannot
 * use. The fixture gives theAAManager a navigation with fixed rules, begins an agent on a walker
 * and registers nodes through addTarget; goToTarget then chooses among them, and the messages the
 * walker has heard show what the agent sent. The manager is global and points at a fixture member,
 * so TearDown empties it and takes the navigation away before that member is gone.
 */
#include "engine/scene/core/transform.h"
#include "gadgets/ai/autonomous_agent.h"
#include "gadgets/ai/tests/ai_fixture.h"
#include "lang/random.h"
#include "testing/output_capture.h"

#include <gmock/gmock.h>

#include <set>

using ::testing::HasSubstr;

namespace {

// Points with y below 1000 are on the mesh; targets beyond x 5000 cannot be reached.
class TargetNavigation : public SplitNavigation {
public:
    bool boundaryPoint(const ePoint3& p, ePoint3& out) override {
        // Only y is pulled in: a node at (0, 2000, 0) comes back at y 999, 1001 away, which is the
        // R printed in the refusal below. The 64 taken off z does not show up in its H of 0.0.
        out = p;
        if (p.y >= 1000.0f)
            out.y = 999.0f;
        out.z = p.z - 64.0f;
        return true;
    }
    bool canReach(const ePoint3&, const ePoint3& to) override { return to.x < 5000.0f; }
};

class AgentTest : public GroupFixture {
protected:
    void SetUp() override {
        GroupFixture::SetUp();
        theAAManager.setNavigation(&targets);
        theAAManager.restart();
        walker = new EnemyActor;
        scene->attachChild(walker.get(), -1);
        agent->begin(walker.get(), nullptr);
    }
    void TearDown() override {
        theAAManager.empty();
        theAAManager.setNavigation(nullptr);
        GroupFixture::TearDown();
    }
    eTransform* addTarget(const char* name, const ePoint3& at, const char* targetName = "spot") {
        eRef<eTransform> node(new eTransform(eString(name), nullptr));
        eSRP srp = eSRP::identity();
        srp.position = at;
        node->setSRP(srp);
        node->updateWorldSRP();
        scene->attachChild(node.get(), -1);
        theAAManager.addTarget(eString(targetName), node.get());
        return node.get();
    }

    TargetNavigation targets;
    eRef<EnemyActor> walker;
    eRef<eAutonomusAgent> agent{new eAutonomusAgent};
};

TEST_F(AgentTest, PicksSpreadOverFreeTargetsAndLockedOnesAreLeftOut) {
    eTransform* nodes[3] = {addTarget("a", {0, 0, 0}), addTarget("b", {10, 0, 0}),
                            addTarget("c", {20, 0, 0})};
    randomSeed = 1;
    std::set<eAATarget*> seen;
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(agent->goToTarget(eString("spot")));
        seen.insert(agent->target());
    }
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(walker->count("trackerGoto"), 40);

    // The second agent draws at random until it holds the wanted node and then locks it. The loop
    // can end because that node is still free, and the lock on a has to outlast the one on b for
    // the ten picks below to find c alone.
    eRef<eAutonomusAgent> other(new eAutonomusAgent);
    other->begin(walker.get(), nullptr);
    for (eTransform* locked : {nodes[0], nodes[1]}) {
        do {
            ASSERT_TRUE(other->goToTarget(eString("spot")));
        } while (other->target()->node.get() != locked);
        other->lockTarget();
    }
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(agent->goToTarget(eString("spot")));
        EXPECT_EQ(agent->target()->node.get(), nodes[2]);
    }
    // With c locked by the agent itself nothing is free, so its own lock shuts it out as well.
    agent->lockTarget();
    walker->heard.clear();
    EXPECT_FALSE(agent->goToTarget(eString("spot"))) << "all locked";
    EXPECT_FALSE(agent->goToTarget(eString("elsewhere")));
    EXPECT_TRUE(walker->heard.empty());
}

// An arrival is told while a target is pending, and telling it uses the target up: the second call
// in a row sends nothing.
TEST_F(AgentTest, ArrivalIsReportedOnceForAPendingTarget) {
    agent->destinationReached();
    EXPECT_TRUE(walker->heard.empty()) << "nothing asked yet";
    addTarget("a", {0, 0, 0});
    ASSERT_TRUE(agent->goToTarget(eString("spot")));
    agent->destinationReached();
    agent->destinationReached();
    EXPECT_EQ(walker->count("targetReached"), 1);
    ASSERT_TRUE(agent->goToTarget(eString("spot")));
    agent->unlockTarget();
    agent->destinationReached();
    EXPECT_EQ(walker->count("targetReached"), 1) << "an unlocked target is forgotten";
}

TEST_F(AgentTest, OffMeshUnreachableAndVanishedTargetsAreRefused) {
    std::string out = stdoutOf([&] { addTarget("far", {0, 2000, 0}); });
    EXPECT_THAT(out, HasSubstr(" Navi point far is out of boundaty ! R = 1001.0, H = 0.0"));
    EXPECT_EQ(theAAManager.targetCount(), 0);
    addTarget("away", {6000, 0, 0});
    out = stdoutOf([&] { EXPECT_FALSE(agent->goToTarget(eString("spot"))); });
    EXPECT_THAT(out, HasSubstr(" Cant reach target away"));
    EXPECT_FALSE(agent->isPending());

    eTransform* gone = addTarget("gone", {0, 0, 0}, "other");
    // Being unreachable is found out at goToTarget, not at addTarget, so away is still counted
    // beside gone; far was turned down on being added.
    EXPECT_EQ(theAAManager.targetCount(), 2);
    scene->detachChild(gone);
    EXPECT_EQ(theAAManager.targetCount(), 1);
    EXPECT_FALSE(agent->goToTarget(eString("other")));
    theAAManager.restart();
    EXPECT_EQ(theAAManager.targetCount(), 0);
}

} // namespace
