#include "gadgets/hero/ear_walk_physics.h"
#include "gadgets/hero/tests/edge_test_support.h"
#include "gadgets/hero/tests/movement_fixture.h"

#include <cstdlib>

namespace {

constexpr std::uint32_t EAR = 3;

// An ear walk whose motion is given from outside.
class ScriptedEarWalk : public eEarWalkPhysics {
public:
    ePoint3 computeMotion() override {
        srpNew.position = srpBefore.position + next;
        return next;
    }
    ePoint3 next{0.0f, 0.0f, 0.0f};
};

// Ceilings at the height 210 over y from -100 to 100: EAR from x = -100 to 300 (two squares,
// each of two triangles), then a plain ceiling up to x = 500. The hero hangs 110 below.
class EarWalking : public MovementTest {
protected:
    void SetUp() override {
        MovementTest::SetUp();
        square(-100, 100, EAR);
        square(100, 300, EAR);
        square(300, 500, 0);
    }
    void square(float x0, float x1, std::uint32_t kind) {
        addTriangles({{x0, -100, 210},
                      {x1, -100, 210},
                      {x1, 100, 210},
                      {x0, -100, 210},
                      {x1, 100, 210},
                      {x0, 100, 210}},
                     kind);
    }
    ScriptedEarWalk* hang(const ePoint3& at) {
        auto* walk = start(new ScriptedEarWalk, at);
        walk->onStateEnter(nullptr);
        return walk;
    }
    void walk(ScriptedEarWalk* physics, const ePoint3& by, int count) {
        physics->next = by;
        frames(count);
    }
};

void expectNear(const ePoint3& actual, const ePoint3& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-2f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-2f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-2f) << what;
}

TEST(EarWalkSteps, OneSubStepPerFiveUnitsUpToTen) {
    struct Case {
        ePoint3 motion;
        int steps;
    };
    const Case cases[] = {{{12, 0, 0}, 3}, {{0, 0, 0}, 1}, {{80, 0, 0}, 10}, {{3, 4, 0}, 1}, {{0, 6, 8}, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(eEarWalkPhysics::subStepCount(c.motion), c.steps) << c.motion.x << " " << c.motion.y;
}

TEST_F(EarWalking, TheHeroStaysHangingAcrossNeighbouringEarTriangles) {
    auto* physics = hang(ePoint3(0, 0, 100));
    walk(physics, ePoint3(10, 0, 0), 15);
    expectNear(position(), ePoint3(150, 0, 100), "under the second square");
    expectNear(physics->hangPoint, ePoint3(150, 0, 210), "hung from it");
    // From below the hang height, too: the ceiling pulls the hero up to it.
    walk(physics, ePoint3(0, 10, -6), 1);
    expectNear(position(), ePoint3(150, 10, 100), "kept at the hang height");
}

TEST_F(EarWalking, TowardsAnotherCeilingTheHeroSlidesAlongTheLastEarEdge) {
    auto* physics = hang(ePoint3(291, 0, 100));
    walk(physics, ePoint3(5, 3, 0), 1);
    walk(physics, ePoint3(5, 3, 0), 4);
    EXPECT_LT(position().x, 300.0f) << "still under the EAR ceiling";
    EXPECT_NEAR(position().y, 15.0f, 1e-2f) << "slid along the edge by the motion's share";
    EXPECT_NEAR(position().z, 100.0f, 1e-2f);
}

TEST_F(EarWalking, AWallPushingBackLeavesTheHeroUnderItsLastHangPoint) {
    // A wall across x = 60, facing -x.
    addTriangles({{60, -1000, -100},
                  {60, -1000, 300},
                  {60, 1000, 300},
                  {60, -1000, -100},
                  {60, 1000, 300},
                  {60, 1000, -100}});
    auto* physics = hang(ePoint3(0, 0, 100));
    walk(physics, ePoint3(12, 0, 0), 4);
    EXPECT_LE(position().x, 30.0f) << "the hero's radius away from the wall at most";
    expectNear(position(), physics->hangPoint - ePoint3(0, 0, 110), "under its last hang point");
}

TEST_F(EarWalking, HurtingWallsAndKillingWaterAboveRaiseTheirFlags) {
    struct Case {
        bool wall;
        std::uint32_t kind;
        std::uint32_t flag;
        const char* what;
    };
    const Case cases[] = {
        {true, 0x20000007, eHistory::ENV_WALL_HURT_OBJECT, "a hurting wall touched"},
        {false, 0x30000009, eHistory::ENV_KILL_WATER, "killing water above"},
    };
    for (const Case& c : cases) {
        if (c.wall)
            addTriangles({{1030, -1000, -100},
                          {1030, -1000, 300},
                          {1030, 1000, 300},
                          {1030, -1000, -100},
                          {1030, 1000, 300},
                          {1030, 1000, -100}},
                         c.kind);
        else
            addTriangles({{1900, -100, 150},
                          {2100, -100, 150},
                          {2100, 100, 150},
                          {1900, -100, 150},
                          {2100, 100, 150},
                          {1900, 100, 150}},
                         c.kind);
        auto* physics = hang(c.wall ? ePoint3(1000, 0, 40) : ePoint3(2000, 0, 40));
        history->envState = 0;
        // Water is seen only by a history that does not skip it.
        history->skipWater = c.wall;
        physics->next = ePoint3(5, 0, 0);
        physics->move(1.0f);
        EXPECT_TRUE(history->isEnvFlagSet(c.flag)) << c.what;
        gadget->end(actor, nullptr);
        gadget = nullptr;
    }
}

TEST_F(EarWalking, BeforeTheFirstEarContactTheHeroHangsWhereItEnteredTheState) {
    auto* physics = hang(ePoint3(0, 0, 100));
    walk(physics, ePoint3(5, 0, 0), 2);
    expectNear(position(), ePoint3(10, 0, 100), "hanging under EAR");
    // Away from every EAR ceiling, the state is entered again.
    physics->onStateLeave(nullptr);
    actor->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(2000, 0, 40)));
    physics->onStateEnter(nullptr);
    walk(physics, ePoint3(5, 0, 0), 2);
    expectNear(position(), ePoint3(2000, 0, 40),
               "held where it entered, not sent back to the old hang point");
}

TEST_F(EarWalking, AFreshGadgetHoldsTheHeroWhereItBegan) {
    hang(ePoint3(2000, 0, 40));
    walk(static_cast<ScriptedEarWalk*>(gadget.get()), ePoint3(5, 0, 0), 1);
    expectNear(position(), ePoint3(2000, 0, 40), "not dropped to the origin's hang point");
}

TEST_F(EarWalking, UpdatedOutsideItsStateItWarnsEveryFrameButMoves) {
    setenv("QUILL_LOG", "stderr", 1);
    auto* physics = start(new ScriptedEarWalk, ePoint3(0, 0, 100));
    physics->next = ePoint3(5, 0, 0);
    testing::internal::CaptureStderr();
    physics->update(nullptr);
    physics->update(nullptr);
    std::string log = testing::internal::GetCapturedStderr();
    unsetenv("QUILL_LOG");
    const std::string line = std::string(eEarWalkPhysics::OUTSIDE_STATE_WARNING) + "\n";
    EXPECT_EQ(log, line + line);
    expectNear(position(), ePoint3(10, 0, 100), "moved all the same");

    physics->onStateEnter(nullptr);
    testing::internal::CaptureStderr();
    physics->update(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "quiet in its state";
}

TEST_F(EarWalking, InItsStateTheCameraIsHeldAtTheHeroAndLetGoOnLeaving) {
    RecordingCameraTarget camera;
    camera.offset = 30.0f;
    auto* physics = start(new ScriptedEarWalk, ePoint3(0, 0, 100));
    physics->next = ePoint3(5, 0, 0);
    frames(1);
    EXPECT_TRUE(camera.held.empty()) << "not in its state";
    physics->onStateEnter(nullptr);
    frames(2);
    ASSERT_EQ(camera.held.size(), 2u);
    EXPECT_FLOAT_EQ(camera.held.back(), 70.0f);
    physics->onStateLeave(nullptr);
    EXPECT_EQ(camera.releases, 1);
    frames(1);
    EXPECT_EQ(camera.held.size(), 2u) << "no longer held";
}

} // namespace
