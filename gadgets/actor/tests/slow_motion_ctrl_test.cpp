/*
 * Checks how the slow-motion time scale is put together from a set factor, the hero's distance to
 * a tracked enemy and a decay after the leader's death. The controller finds the hero through the
 * runtime link, so the fixture installs a link before each test and removes it afterwards. The
 * tests call computeTimeScale() directly, except the last, which goes through a script message and
 * the application's post-update callbacks.
 */
#include "engine/app/application.h"
#include "engine/scene/core/scene.h"
#include "gadgets/actor/slow_motion_ctrl.h"
#include "lang/math/quat.h"
#include "lang/msg.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Answers with whatever hero the fixture has set, in place of a running script system.
class HeroLink : public eRuntimeLink {
public:
    Actor* currentHero() override { return hero; }
    Actor* hero = nullptr;
};

class SlowMotionTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = new eScene();
        hero = new Actor;
        enemy = new Actor;
        scene->attachChild(hero);
        scene->attachChild(enemy);
        link.hero = hero.get();
        setRuntimeLink(&link);
        ctrl.restart();
    }
    void TearDown() override {
        // The controller lets go of the enemy before the link is removed, as the link is a member
        // of the fixture and goes away with it.
        ctrl.restart();
        setRuntimeLink(nullptr);
    }
    void placeHero(float x, float y) { hero->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(x, y, 0.0f))); }

    HeroLink link;
    eRef<eScene> scene;
    eRef<Actor> hero;
    eRef<Actor> enemy;
    eSlowMotionCtrl ctrl;
};

TEST_F(SlowMotionTest, TheFactorIsReducedNearTheTrackedEnemy) {
    ctrl.setSlowDownFactor(0.5f);
    EXPECT_FLOAT_EQ(ctrl.computeTimeScale(1.0f), 0.5f);

    ctrl.setSlowDownFactor(1.0f);
    ctrl.startTrackingEnemy(enemy.get());
    EXPECT_TRUE(ctrl.isTrackingEnemy());
    struct Case {
        float distance;
        float scale;
    };
    // The scale is 0.4 up to 200 units and rises evenly to 1 at 500: at 350 it is 0.4 + 0.6 * 150
    // / 300 = 0.7. Height does not count; with the 170 units included, 350 would become about 389.
    const Case cases[] = {{0.0f, 0.4f},     {100.0f, 0.4f}, {200.0f, 0.4f}, {350.0f, 0.7f},
                          {499.0f, 0.998f}, {500.0f, 1.0f}, {600.0f, 1.0f}};
    for (const Case& c : cases) {
        // The factors 0.6 and 0.8 put the hero exactly the given distance away, off both axes.
        placeHero(c.distance * 0.6f, c.distance * 0.8f);
        EXPECT_NEAR(ctrl.computeTimeScale(1.0f), c.scale, 1e-5f) << "hero " << c.distance << " away";
    }
    ctrl.stopTrackingEnemy();
    placeHero(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(ctrl.computeTimeScale(1.0f), 1.0f);
}

// The distance is taken to the point 170 units up the enemy's own vertical, so a tipped enemy
// measures from where its head is.
TEST_F(SlowMotionTest, TheDistanceIsToThePointAboveTheEnemyAlongItsOwnVertical) {
    enemy->setSRP(eSRP(1.0f, eQuat::fromAxisAngle(1.0f, 0.0f, 0.0f, float(M_PI) / 2.0f), ePoint3(0, 0, 0)));
    ePoint3 head = enemy->getLocalSRP().rotation.rotate(ePoint3(0.0f, 0.0f, 170.0f));
    ctrl.startTrackingEnemy(enemy.get());
    // Measured from the enemy's origin the hero would not be 350 away, so 0.7 proves that the
    // tipped point is used.
    placeHero(head.x, head.y + 350.0f);
    EXPECT_NEAR(ctrl.computeTimeScale(1.0f), 0.7f, 1e-4f);
    placeHero(0.0f, 0.0f);
    EXPECT_NEAR(ctrl.computeTimeScale(1.0f), 0.4f, 1e-4f);
}

TEST_F(SlowMotionTest, AfterTheLeaderDiedTheScaleDecaysUntilRestart) {
    ctrl.setSlowDownFactor(0.8f);
    ctrl.startTrackingEnemy(enemy.get());
    placeHero(350.0f, 0.0f);
    ctrl.leaderDied();
    float scale = 0.0f;
    for (int frame = 0; frame < 30; ++frame)
        scale = ctrl.computeTimeScale(1.0f);
    // The decay is exp(-t / 30), multiplied with the set factor and the distance scale, so thirty
    // steps of 1 give exp(-1).
    EXPECT_NEAR(scale, 0.8f * 0.7f * std::exp(-1.0f), 1e-5f);
    // A second death goes on from where the decay stands.
    ctrl.leaderDied();
    EXPECT_NEAR(ctrl.computeTimeScale(30.0f), 0.8f * 0.7f * std::exp(-2.0f), 1e-5f);

    ctrl.restart();
    EXPECT_FALSE(ctrl.isTrackingEnemy());
    EXPECT_EQ(ctrl.timeSinceLeaderDied(), 0.0f);
    EXPECT_FLOAT_EQ(ctrl.computeTimeScale(1.0f), 1.0f);
}

// Such a factor gives a scale of exactly zero. An endless time step after a death also ends at
// zero, not at NaN.
TEST_F(SlowMotionTest, AFactorThatIsNegativeOrNotFiniteStopsTimeInsteadOfPoisoningIt) {
    const float inf = std::numeric_limits<float>::infinity();
    for (float factor : {-1.0f, -0.0001f, -inf, inf, std::numeric_limits<float>::quiet_NaN()}) {
        ctrl.setSlowDownFactor(factor);
        EXPECT_EQ(ctrl.computeTimeScale(1.0f), 0.0f) << factor;
    }
    ctrl.setSlowDownFactor(1.0f);
    ctrl.leaderDied();
    EXPECT_EQ(ctrl.computeTimeScale(inf), 0.0f);
}

TEST_F(SlowMotionTest, AnEnemyThatLeavesTheSceneIsNoLongerTracked) {
    ctrl.startTrackingEnemy(enemy.get());
    placeHero(0.0f, 0.0f);
    EXPECT_NEAR(ctrl.computeTimeScale(1.0f), 0.4f, 1e-5f);
    // The scene lets go first and the test's own reference second; the controller must then report
    // no enemy and return to full speed.
    scene->detachChild(enemy.get());
    enemy = nullptr;
    EXPECT_FALSE(ctrl.isTrackingEnemy());
    EXPECT_FLOAT_EQ(ctrl.computeTimeScale(1.0f), 1.0f);
}

TEST_F(SlowMotionTest, ScriptMessagesAndTheApplicationTimeScale) {
    eApplication application;
    ctrl.begin(nullptr, nullptr);
    eRefMsg track(eString("startTrackingEnemy"), enemy.get());
    EXPECT_EQ(eSlowMotionCtrl::meta(&ctrl, &track), 1);
    EXPECT_TRUE(ctrl.isTrackingEnemy());
    placeHero(0.0f, 350.0f);
    ctrl.setSlowDownFactor(0.5f);
    eScene::setCurrent(application.scene.get());
    application.callPostUpdateCallbacks();
    // The factor 0.5 times the distance scale 0.7 at 350 units.
    EXPECT_NEAR(application.getTimeScale(), 0.35f, 1e-5f);

    ctrl.showDeadFrames(10);
    EXPECT_EQ(application.getDeadFrameCount(), 10);
    ctrl.end(nullptr, nullptr);
    // After end() the callbacks must leave this value alone, which shows that the controller is no
    // longer called.
    application.setTimeScale(1.0f);
    application.callPostUpdateCallbacks();
    EXPECT_EQ(application.getTimeScale(), 1.0f);
    eScene::setCurrent(nullptr);
}

} // namespace
