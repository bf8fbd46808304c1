/*
 * Launches a ball at floors and water, steps it frame by frame, and checks its speed, its place
 * and the messages its actor hears. SetUp begins and restarts a CountingBall on the level's ball
 * actor; launch then sets the starting state and step(dt) plays one frame. Results are read from
 * the gadget, from position() and from ball->heard. Gadget settings and heard messages outlive a
 * launch, so a test that launches several times resets the ones it depends on.
 */
#include "engine/world/collision_mgr.h"
#include "gadgets/items/sphere_physics.h"
#include "gadgets/items/tests/ball_level.h"
#include "testing/output_capture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Records the sub-step hook's calls.
class CountingBall : public eSphereBasedPhysics {
public:
    void onSubStep(float fraction, float subStep, int count) override {
        calls.push_back({fraction, subStep, count});
    }
    struct Call {
        float fraction, subStep;
        int count;
    };
    std::vector<Call> calls;
};

class Ball : public BallLevel {
protected:
    void SetUp() override {
        BallLevel::SetUp();
        physics = new CountingBall;
        physics->begin(ball.get(), nullptr);
        physics->restart();
        physics->enableRotation = false;
    }
    // The gadget ends on the ball before the level is taken down, the reverse of the order in
    // SetUp.
    void TearDown() override {
        physics->end(ball.get(), nullptr);
        BallLevel::TearDown();
    }
    // Starts the ball at `at` with velocity v and no gravity unless given.
    void launch(const ePoint3& at, const ePoint3& v, float gravity = 0.0f) {
        placeBall(at);
        physics->velocity = v;
        physics->gravityFactor = gravity;
        // Setting the flag by hand is enough for step to move the ball. A crash is not cleared
        // here, so a test that launches after one must zero crashed itself.
        physics->running = 1;
    }

    eRef<CountingBall> physics;
};

TEST_F(Ball, SubStepsFollowTheFrameStepAndIntegrateGravityWithTheNewSpeed) {
    struct Case {
        float dt;
        int quants;
        int expected;
    };
    // The count is dt x numQuants with a floor of one: 0.1 x 8 = 0.8 still gives one sub-step, and
    // so does numQuants 0, which must not divide the frame by zero. The sub-steps share the frame
    // evenly, so the last one reports fraction 1.
    for (const Case& c : {Case{1.0f, 8, 8}, Case{0.1f, 8, 1}, Case{2.0f, 8, 16}, Case{1.0f, 0, 1}}) {
        physics->numQuants = c.quants;
        physics->calls.clear();
        launch(ePoint3(0, 0, 100), ePoint3(0, 0, 0), 2.0f);
        physics->step(c.dt);
        ASSERT_EQ(int(physics->calls.size()), c.expected) << c.dt;
        EXPECT_FLOAT_EQ(physics->calls.back().fraction, 1.0f);
        EXPECT_FLOAT_EQ(physics->calls[0].subStep, c.dt / float(c.expected));
        EXPECT_EQ(physics->calls[0].count, c.expected);
        EXPECT_NEAR(physics->velocity.z, -2.0f * c.dt, 1e-5f) << c.dt;
    }
    // Eight sub-steps of 1/8 under gravity 2, each using its new speed: z falls by sum k/32.
    physics->numQuants = 8;
    launch(ePoint3(0, 0, 100), ePoint3(0, 0, 0), 2.0f);
    physics->step(1.0f);
    // After k sub-steps the speed is k/4, and moving with it for 1/8 frame covers k/32. The sum
    // for k = 1 to 8 is 36/32, so z ends at 98.875; moving with the speed from before each
    // sub-step would cover only 28/32.
    EXPECT_NEAR(position().z, 100.0f - 36.0f / 32.0f, 1e-4f);
}

TEST_F(Ball, AFloorBounceKeepsRestitutionTimesTheNormalSpeedThenTheDamping) {
    addFloor(0.0f);
    struct Case {
        float dump;
        float expectedZ;
    };
    // The normal speed of 20 comes back as 20 x 0.5 = 10, and dumpFactor scales that: 10 x 0.6 =
    // 6. A straight drop has no grazing part, so dumpFactor is the whole damping.
    for (const Case& c : {Case{1.0f, 10.0f}, Case{0.6f, 6.0f}}) {
        physics->dumpFactor = c.dump;
        physics->notifyContact = true;
        ball->heard.clear();
        launch(ePoint3(0, 0, 40), ePoint3(0, 0, -20));
        physics->step(1.0f);
        EXPECT_NEAR(physics->velocity.z, c.expectedZ, 1e-4f) << c.dump;
        EXPECT_NEAR(position().z, 32.0f, 1e-3f) << "pushed out onto the floor";
        // Comparing the whole list also proves that the frame sent one contact message and no
        // finishedPhysic.
        EXPECT_EQ(ball->heard, std::vector<std::string>{"contact"});
        EXPECT_TRUE(physics->running);
    }
}

TEST_F(Ball, FrictionNeverReversesTheSlideAndASlowBallStops) {
    addFloor(0.0f);
    physics->dumpFactor = 1.0f;
    // j = -30: the friction takes 2.4 off the tangential speed.
    launch(ePoint3(0, 0, 40), ePoint3(0.05f, 0, -20));
    physics->step(1.0f);
    EXPECT_EQ(physics->velocity.x, 0.0f) << "the slide is removed, not reversed";
    launch(ePoint3(0, 0, 40), ePoint3(20, 0, -20));
    physics->step(1.0f);
    // 2.4 less slide, then the grazing bounce's damping: ((1 - cos) x 0.5 + 1) x dumpFactor.
    const float cosine = 10.0f / std::hypot(17.6f, 10.0f);
    // Here 20 - 2.4 leaves 17.6, the cosine is about 0.494 and the factor about 1.253, so x ends
    // near 22.05. dumpFactor is 1 and is left out of the product.
    EXPECT_NEAR(physics->velocity.x, 17.6f * ((1.0f - cosine) * 0.5f + 1.0f), 1e-3f);

    ball->heard.clear();
    physics->dumpFactor = 0.6f;
    // The ball starts half a unit above its resting height of 32 and touches the floor within the
    // frame. Its rebound of 1 x 0.5 x 0.6 = 0.3 is slow enough to end the run.
    launch(ePoint3(0, 0, 32.5f), ePoint3(0, 0, -1));
    physics->step(1.0f);
    EXPECT_EQ(ball->count("finishedPhysic"), 1);
    EXPECT_FALSE(physics->running);
    const ePoint3 rest = position();
    physics->step(1.0f);
    EXPECT_TRUE(position() == rest) << "a stopped ball stays";
}

TEST_F(Ball, WaterSplashesOnceLosingThirtyPercentAndPassesWithFallInWater) {
    addFloor(0.0f, eSphereBasedPhysics::KILL_WATER);
    physics->fallInWater = true;
    // A fall at 20 keeps 70 percent of its speed, which gives 14. The ball covers its full 20
    // units from 40 to 20, while a solid floor would have held it at 32.
    launch(ePoint3(0, 0, 40), ePoint3(0, 0, -20));
    physics->step(1.0f);
    EXPECT_EQ(ball->count("splash"), 1);
    EXPECT_NEAR(physics->velocity.z, -14.0f, 1e-4f);
    EXPECT_NEAR(position().z, 20.0f, 1e-4f) << "no push-out";
    physics->step(1.0f);
    EXPECT_EQ(ball->count("splash"), 1);
    EXPECT_FALSE(physics->floating);
}

TEST_F(Ball, InWaterTheBallSinksRisesAndBobsWithADecayingWave) {
    // A killing water is felt but never pushes: the ball goes in.
    addFloor(0.0f, eSphereBasedPhysics::KILL_WATER);
    launch(ePoint3(0, 0, 60), ePoint3(0, 0, -20), 2.0f);
    // Waits for the splash, ten frames at most, so that a ball which misses the water fails the
    // assertion below instead of looping on.
    for (int i = 0; i < 10 && ball->count("splash") == 0; ++i)
        physics->step(1.0f);
    ASSERT_EQ(ball->count("splash"), 1);
    ASSERT_TRUE(physics->running);
    const float level = physics->waterLevel;
    std::vector<float> heights;
    for (int i = 0; i < 150; ++i) {
        physics->step(1.0f);
        heights.push_back(position().z);
    }
    EXPECT_EQ(ball->count("splash"), 1);
    EXPECT_TRUE(physics->floating);
    EXPECT_LT(*std::min_element(heights.begin(), heights.end()), level) << "it sank below the splash level";
    // Largest distance from the splash level over the frames from `from` up to but not including
    // `to`. Comparing an early window with a late one shows the decay without fixing the wave's
    // exact shape.
    auto swing = [&](int from, int to) {
        float most = 0.0f;
        for (int i = from; i < to; ++i)
            most = std::max(most, std::fabs(heights[i] - level));
        return most;
    };
    EXPECT_LT(swing(130, 150), swing(60, 80)) << "the wave decays";
    EXPECT_LT(swing(130, 150), physics->radius * 0.1f);
}

TEST_F(Ball, FastFallsLargeStepsAndBrokenNumbersAreReported) {
    // No floor is in the way, and the report is not limited to the first frame: two steps give two
    // messages.
    launch(ePoint3(0, 0, 0), ePoint3(0, 0, -250));
    physics->step(1.0f);
    physics->step(1.0f);
    EXPECT_EQ(ball->count("fallInInfinity"), 2);

    // A move of 1200 in one frame is too long for the collision query, so the step prints a notice
    // and leaves the ball where it was.
    launch(ePoint3(5, 6, 7), ePoint3(1200, 0, 0));
    std::string out = stdoutOf([&] { physics->step(1.0f); });
    EXPECT_NE(out.find("skipping collision check: direction: 1200"), std::string::npos) << out;
    EXPECT_TRUE(position() == ePoint3(5, 6, 7));

    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        // launch does not clear the crash flag, so the second bad value needs it reset to be
        // tested on its own.
        physics->crashed = 0;
        launch(ePoint3(5, 6, 7), ePoint3(bad, 0, 0));
        out = stdoutOf([&] { physics->step(1.0f); });
        EXPECT_NE(out.find("CRASH: ball"), std::string::npos) << out;
        EXPECT_TRUE(physics->isCrashed());
        EXPECT_TRUE(position() == ePoint3(5, 6, 7));
        // Running is switched on again so that only the crash flag can be what holds the ball
        // still.
        physics->running = 1;
        physics->step(1.0f);
        EXPECT_TRUE(position() == ePoint3(5, 6, 7)) << "frozen until restart";
    }
}

// The query reads the colliders of the ball's box, which the scene moves only between frames: a
// ball whose box meets a floor only partway through a frame still lands on it.
TEST_F(Ball, AFloorTheBoxReachesOnlyDuringTheFrameStillStopsTheBall) {
    // The test uses a collision manager of its own, so only the two boxes entered below can meet.
    // The earlier manager is put back at the end.
    eCollisionMgr* previousMgr = eCollisionMgr::current();
    eCollisionMgr mgr;
    eCollisionMgr::setCurrent(&mgr);
    eTriMesh* floor = addFloor(0.0f);
    // The pair is unlinked by hand, so the ball can find the floor only through its own box.
    ball->getALBox()->removeCollider(floor->getALBox());
    const float flat[6] = {-4000, -4000, 0, 4000, 4000, 0};
    floor->getALBox()->setBounds(ePoint3(flat[0], flat[1], flat[2]), ePoint3(flat[3], flat[4], flat[5]));
    floor->getALBox()->enter();
    // A cube of side 36 centred on z = 27, the launch height. Its underside at 9 is clear of the
    // floor at 0, but the first frame's fall of more than 25 carries it through.
    const float near[6] = {-18, -18, 9, 18, 18, 45};
    new eALBox(ball.get(), near);
    ball->getALBox()->enter();
    ASSERT_TRUE(ball->getALBox()->colliders().isEmpty()) << "the box starts clear of the floor";

    physics->radius = 12.0f;
    physics->dumpFactor = 0.5f;
    launch(ePoint3(0, 0, 27), ePoint3(0, -7, -25), 2.0f);
    for (int frame = 0; frame < 30 && physics->running; ++frame)
        physics->step(1.0f);
    EXPECT_NEAR(position().z, physics->radius, 0.5f) << "resting on the floor, not through it";
    EXPECT_EQ(ball->count("finishedPhysic"), 1);
    EXPECT_EQ(ball->count("fallInInfinity"), 0);
    const eBox3 box = ball->getALBox()->getBox();
    EXPECT_NEAR((box.minimum.z + box.maximum.z) * 0.5f, position().z, 1e-3f)
        << "the box left where the ball is";
    EXPECT_NEAR(box.maximum.z - box.minimum.z, 36.0f, 1e-3f) << "and keeps its size";

    // Both boxes entered the local manager, which is destroyed when the test returns, so they
    // leave it while it is still the current one.
    ball->getALBox()->leave();
    floor->getALBox()->leave();
    eCollisionMgr::setCurrent(previousMgr);
}

TEST_F(Ball, BeginWithoutACollisionBoxIsFatal) {
    eRef<Actor> bare(new Actor);
    eRef<eSphereBasedPhysics> other(new eSphereBasedPhysics);
    std::string message = fatalMessage([&] { other->begin(bare.get(), nullptr); });
    EXPECT_NE(message.find("need eALBox..."), std::string::npos) << message;
    other->end(bare.get(), nullptr);
}

} // namespace
