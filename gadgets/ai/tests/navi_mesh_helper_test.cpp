/*
 * Runs an enemy's eNaviMeshHelper on a small test mesh and checks what update() and restart() do
 * to the leader, the zone test, the attacker limit, the timer and the enemy's place. The leader's
 * location and the limit live in globals that outlast a single helper, so the fixture clears the
 * location before and after each test. The meshes are installed before the enemy is added, because
 * a helper's begin() is fatal when there are none.
 */
#include "engine/anim/animate.h"
#include "engine/navi/tests/navi_test_mesh.h"
#include "gadgets/ai/tests/ai_fixture.h"
#include "testing/fatal_capture.h"

namespace {

// The enemies stand on one square of 100 (two triangles); the hero is located on its first
// triangle, whose open edges are y = 0 and x = 100.
class NaviMeshHelperTest : public GroupFixture {
protected:
    void SetUp() override {
        GroupFixture::SetUp();
        navigation.a = makeTestNaviGrid("square", 1, 1, 100, ePoint3(0, 0, 0));
        theNaviWorld.setMeshes({navigation.a, navigation.b}, 1);
        place(hero.get(), ePoint3(80, 20, 0));
        enemy = addEnemy(ePoint3(30, 60, 0));
        helper = enemy->helper();
        theLeaderLocation = {};
        step();
    }
    void TearDown() override {
        theLeaderLocation = {};
        GroupFixture::TearDown();
    }

    EnemyActor* enemy = nullptr;
    eNaviMeshHelper* helper = nullptr;
    eAnimate animation;
};

TEST_F(NaviMeshHelperTest, TheHeroBeyondAnOpenEdgeRaisesTheGroupLimitUntilItIsBack) {
    helper->update(&animation);
    EXPECT_EQ(helper->getLeader(), hero.get());
    EXPECT_EQ(theLeaderLocation.mesh, navigation.a.get());
    EXPECT_TRUE(helper->heroInZone);
    // The hero at (80, 20) is 20 away from both open edges, y = 0 and x = 100, so the result is 20
    // whichever of them is taken.
    EXPECT_NEAR(helper->zoneDistance, 20.0f, 1e-4f);
    EXPECT_EQ(theGroupManager.maxAttackers(0), 2);

    // x = 130 lies 30 past the open edge x = 100; a distance outside the mesh is negative.
    place(hero.get(), ePoint3(130, 20, 0));
    helper->update(&animation);
    EXPECT_NEAR(helper->zoneDistance, -30.0f, 1e-4f);
    EXPECT_FALSE(helper->heroInZone);
    EXPECT_EQ(theGroupManager.maxAttackers(0), 10);

    place(hero.get(), ePoint3(80, 20, 0));
    helper->update(&animation);
    EXPECT_EQ(theGroupManager.maxAttackers(0), 2);
}

TEST_F(NaviMeshHelperTest, ADeadEnemyHasNoLeaderAndMakesNoZoneTest) {
    enemy->ctrl()->die();
    // 7 is neither of the limits the zone test sets above (2 and 10), so finding it unchanged
    // shows that no zone test wrote to it.
    theGroupManager.setMaxAttackers(0, 7);
    helper->update(&animation);
    EXPECT_EQ(helper->leader, nullptr);
    EXPECT_EQ(theGroupManager.maxAttackers(0), 7);
    // With this flag getLeader() falls back to lastLeader while leader itself stays null.
    helper->useLastNonNullHeroWhenCurrentIsNull = true;
    helper->lastLeader = hero.get();
    EXPECT_EQ(helper->getLeader(), hero.get());
}

TEST_F(NaviMeshHelperTest, TheTimerCountsFramesAndSignalsFromItsLimitOn) {
    EXPECT_FALSE(helper->status(eString("isTimerEnabled"), nullptr));
    helper->timeLimit = 2.0f;
    helper->startTimer();
    animation.setFrameStep(-1.0f); // counted by its size
    for (int i = 0; i < 3; ++i)
        helper->update(&animation);
    // Each frame counts as 1. The signal goes out when the count reaches the limit of 2 and again
    // at 3, hence two signals in three frames.
    EXPECT_EQ(helper->getElapsedTime(), 3.0f);
    EXPECT_EQ(enemy->count("timeElapsed"), 2);
    helper->stopTimer();
    EXPECT_FALSE(helper->status(eString("isTimerEnabled"), nullptr));
}

TEST_F(NaviMeshHelperTest, RestartPutsTheEnemyOntoItsMeshAndCollidesItWithNothingOfTheAI) {
    // This is 60 beyond the square's edge at y = 100; restart() has to bring the enemy back to
    // that edge.
    place(enemy, ePoint3(30, 160, 0));
    helper->restart();
    EXPECT_EQ(helper->locator.getMesh(), navigation.a.get());
    EXPECT_NEAR(enemy->getLocalSRP().position.y, 100.0f, 1.0f);
    EXPECT_NE(enemy->getNoCollideFlags() & 0x40, 0);
    EXPECT_EQ(helper->leader, hero.get());
    EXPECT_FLOAT_EQ(helper->naviLocatorInit(), 0.0f);
}

TEST_F(NaviMeshHelperTest, ACompanionWithoutGroupControlOrMeshesIsFatal) {
    QuietFatalReports quiet;
    eRef<Actor> plain = addPlain("plain", ePoint3(0, 0, 0));
    eRef<eNaviMeshHelper> lone(new eNaviMeshHelper);
    EXPECT_NE(fatalMessage([&] { lone->begin(plain.get(), nullptr); }).find("eGroupCtrl not found."),
              std::string::npos);
    // The enemy does have a group control, so the next begin() fails for the empty world and not
    // for the reason tested above.
    theNaviWorld.clear();
    eRef<eNaviMeshHelper> second(new eNaviMeshHelper);
    EXPECT_NE(fatalMessage([&] { second->begin(enemy, nullptr); }).find("eNaviMeshHelper/eFlockEx"),
              std::string::npos);
}

} // namespace
