// The camera collision resolver and the viewer filter: the automatic turn and its velocity, the
// tuning probe's distance, the responses to a wall across the view, the debug switch that turns the
// response off, and a scripted walk through an L-shaped corridor.
#include "gadgets/camera/camera_collision.h"
#include "gadgets/camera/camera_isect.h"
#include "gadgets/camera/tests/camera_level.h"
#include "lang/math/geometry.h"
#include "platform/debug_keys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

const ePoint3 CAMERA(0, 0, 100);
// The target point's feet; the resolver looks from 100 higher.
const ePoint3 FEET(0, 300, 0);
const ePoint3 TARGET(0, 300, 100);

float headingOf(const ePoint3& v) {
    return std::atan2(v.x, v.y);
}

class CameraCollision : public CameraLevel {
protected:
    bool resolve(const ePoint3& p, float dt, float range = 300.0f, bool tuning = false) {
        return cameraCDR(out, state, p, p, FEET, FEET, box(), 100.0f, tuning, false, range, false, dt);
    }
    // A wall across the view at depth 150 on one side, from 10 to 100 off the sight line (x > 0 is
    // the side of plane L), full height.
    eTriMesh* addSideWall(float sign) {
        std::vector<Triangle> wall;
        addQuad(wall, {10 * sign, 150, 0}, {100 * sign, 150, 0}, {100 * sign, 150, 300},
                {10 * sign, 150, 300});
        return addMesh(wall);
    }
    // A wall straight across the view at depth y.
    eTriMesh* addCrossWall(float y) {
        std::vector<Triangle> wall;
        addQuad(wall, {-200, y, -100}, {200, y, -100}, {200, y, 300}, {-200, y, 300});
        return addMesh(wall);
    }

    ePoint3 out{0, 0, 0};
    CameraCollisionState state;
};

TEST_F(CameraCollision, TurnsAwayFromASideWallAndTheTurnVelocitySaturatesThenDecays) {
    struct Case {
        float wallSide;
        float sign;
        int codes[2];
    };
    const Case cases[] = {{-1.0f, 1.0f, {RT_YRR_BT, RT_YRR_SIMPLE}},
                          {1.0f, -1.0f, {RT_YRL_BT, RT_YRL_SIMPLE}}};
    for (const Case& c : cases) {
        SetUp();
        initCollisionState(state);
        eTriMesh* wall = addSideWall(c.wallSide);
        for (int frame = 1; frame <= 7; ++frame) {
            resolve(CAMERA, 1.0f);
            int code = int(state.responseCode);
            EXPECT_TRUE(code == c.codes[0] || code == c.codes[1]) << "frame " << frame << " code " << code;
            // 0.2 per frame unit up to 1 after 5.
            EXPECT_NEAR(state.yawVel, c.sign * std::fmin(0.2f * float(frame), 1.0f), 1e-5f) << frame;
            // Away from the wall: the camera moves to the other side of the sight line.
            EXPECT_LT(out.x * c.wallSide, 0.0f) << frame;
            EXPECT_NEAR((out - TARGET).length(), 300.0f, 0.01f) << "a turn keeps the distance";
        }
        wall->setEnabled(false);
        const float decayed[] = {0.8f, 0.6f, 0.4f};
        for (float expected : decayed) {
            const float before = state.yawVel;
            resolve(CAMERA, 1.0f);
            EXPECT_EQ(state.responseCode, float(RT_NONE));
            EXPECT_NEAR(state.yawVel, c.sign * expected, 1e-5f);
            // Nothing blocks: the output is the camera turned by the automatic turn.
            const float g = easeInOut(std::fabs(before), 0.5f, 0.5f) * c.sign * 0.05235988f;
            EXPECT_NEAR(wrapAngle(headingOf(out - TARGET) - headingOf(CAMERA - TARGET)), -g, 1e-4f);
        }
        // Probes and cuts (dt 0) neither turn nor change the velocity.
        resolve(CAMERA, 0.0f);
        EXPECT_NEAR(state.yawVel, c.sign * 0.4f, 1e-6f);
        EXPECT_EQ(out, CAMERA);
        // A follow camera that turned the other way in this update keeps its own turn.
        state.turnSum = c.sign;
        resolve(CAMERA, 1.0f);
        EXPECT_EQ(out, CAMERA);
        TearDown();
    }
}

TEST_F(CameraCollision, ATuningProbeEasesOutTowardItsRangeByAtMostFourPerFrameUnitAndSixPerCall) {
    struct Case {
        float dt, range, distance;
    };
    const Case cases[] = {{1.0f, 1000.0f, 204.0f},
                          {3.0f, 1000.0f, 206.0f},
                          {0.0f, 1000.0f, 200.0f},
                          {3.0f, 202.0f, 202.0f},
                          {1.0f, 150.0f, 200.0f}};
    const ePoint3 p(0, 100, 100);
    for (const Case& c : cases) {
        state = CameraCollisionState();
        resolve(p, c.dt, c.range, true);
        EXPECT_EQ(state.responseCode, float(RT_RD_TUNING));
        EXPECT_NEAR((out - TARGET).length(), c.distance, 1e-3f) << "dt " << c.dt << " range " << c.range;
        EXPECT_NEAR(out.x, 0.0f, 1e-4f);
    }
}

TEST_F(CameraCollision, AWallAcrossTheViewPullsTheCameraInOnlyAsFastAsAllowed) {
    struct Case {
        float wallDepth, dt;
        int code;
        bool moved;
        float outDepth;
    };
    const Case cases[] = {
        // The sphere stops 29 in front of the wall, seen from the target.
        {50.0f, 0.0f, RT_SEP_RD, true, 79.0f},
        // 221 of 300 is more than 30 per frame unit closer: refused.
        {50.0f, 1.0f, RT_FAIL, false, 0.0f},
        {50.0f, 3.0f, RT_SEP_RD, true, 79.0f},
        // The free place would lie within 29 of the target.
        {280.0f, 0.0f, RT_FAIL, false, 0.0f},
    };
    for (const Case& c : cases) {
        SetUp();
        state = CameraCollisionState();
        addCrossWall(c.wallDepth);
        EXPECT_EQ(resolve(CAMERA, c.dt), c.moved) << c.wallDepth << " dt " << c.dt;
        EXPECT_EQ(state.responseCode, float(c.code));
        EXPECT_NEAR(out.y, c.outDepth, 1e-2f);
        TearDown();
    }
}

TEST_F(CameraCollision, TheDebugKeyLSwitchesTheResponseOffAndSaysSoOnce) {
    addSideWall(-1.0f);
    setDebugKeyCount('l', 1);
    testing::internal::CaptureStdout();
    resolve(CAMERA, 1.0f);
    EXPECT_EQ(out, CAMERA);
    resolve(CAMERA, 1.0f);
    EXPECT_EQ(std::string(testing::internal::GetCapturedStdout()), "cameraCDR disabled.\n");
    setDebugKeyCount('l', 2);
    resolve(CAMERA, 1.0f);
    EXPECT_NE(out, CAMERA);
}

// The query is one program-wide instance: a resolution started inside another one (from a visitor,
// say) would overwrite the polygons the outer one is reading.
TEST_F(CameraCollision, AResolutionInsideAnotherIsStopped) {
    EXPECT_DEATH(
        {
            eCameraIsectAction::Use busy(theCameraIsectAction());
            resolve(CAMERA, 1.0f);
        },
        "assertion failed: !_query._inUse");
}

TEST(CameraResponseNames, NameEveryCode) {
    EXPECT_STREQ(cameraResponseName(RT_NONE), "RT_NONE");
    EXPECT_STREQ(cameraResponseName(RT_SEP_YRL_RD), "RT_SEP_YRL_RD");
    EXPECT_STREQ(cameraResponseName(RT_FAIL), "RT_FAIL");
    EXPECT_STREQ(cameraResponseName(7), "");
    EXPECT_STREQ(cameraResponseName(100), "");
}

TEST(ViewerFilter, TurnsAtMostTenDegreesPerFrameUnitTheShorterWayRound) {
    eViewerFilter filter;
    const ePoint3 look(0, 0, 0);
    ePoint3 out;
    // The first call starts at the desired place.
    filter.filterView(out, ePoint3(100, 0, 0), look, 1.0f, false);
    EXPECT_NEAR(out.x, 100.0f, 1e-3f);
    // A half turn less a little the other way round: 10 degrees toward -y, the shorter way.
    const float target = -3.0f;
    filter.filterView(out, ePoint3(100 * std::cos(target), 100 * std::sin(target), 0), look, 1.0f, false);
    EXPECT_NEAR(filter.yaw(), -0.17453292f, 2e-4f);
    // Turning: 90 degrees per frame unit, never more than 90 per call.
    filter.filterView(out, ePoint3(100 * std::cos(target), 100 * std::sin(target), 0), look, 5.0f, true);
    EXPECT_NEAR(filter.yaw(), -0.17453292f - 1.5707964f, 2e-4f);
    filter.filterView(out, ePoint3(100 * std::cos(target), 100 * std::sin(target), 0), look, 5.0f, true);
    EXPECT_NEAR(filter.yaw(), target, 2e-4f) << "within a step the target is taken";
    // The distance follows at once; the pitch like the yaw.
    filter.filterView(out, ePoint3(0, 0, 250), look, 1.0f, false);
    EXPECT_NEAR(filter.distance(), 250.0f, 1e-3f);
    EXPECT_NEAR(filter.pitch(), 0.17453292f, 2e-4f);
    filter.resetViewFilter();
    filter.filterView(out, ePoint3(0, 0, 250), look, 1.0f, false);
    EXPECT_NEAR(out.z, 250.0f, 1e-2f);
}

// A hero walks an L-shaped corridor (400 wide, walls 500 high, a floor) for 300 frames. The camera
// is led as the follow camera leads it: on a leash 350 behind and 120 above the target's feet, its
// heading turned toward the back of the target by at most 2 degrees a frame and its distance growing
// back by at most 4 a frame, and it is resolved every frame. The eye never comes nearer a wall than
// the near plane, and nothing stands between the eye and the target.
constexpr float TURN_DEGREES = 0.25f;

TEST_F(CameraCollision, AScriptedWalkThroughACorridorKeepsTheEyeOffTheWallsAndTheTargetInView) {
    const float nearPlane = 16.0f;
    const float WIDTH = 240.0f;
    // The follow camera turns its heading by at most 5 degrees a frame.
    const float TURN = 5.0f * 3.14159265f / 180.0f;
    std::vector<Triangle> level;
    auto wall = [&](float x0, float y0, float x1, float y1) {
        addQuad(level, {x0, y0, 0}, {x1, y1, 0}, {x1, y1, 500}, {x0, y0, 500});
    };
    // First leg along +y (x in -W..W, y from -600 to 1200 + W), second along +x (y in 1200 +- W).
    const float w = WIDTH / 2.0f;
    wall(-w, -600, -w, 1200 + w);
    wall(w, -600, w, 1200 - w);
    wall(w, 1200 - w, 1800, 1200 - w);
    wall(-w, 1200 + w, 1800, 1200 + w);
    wall(-w, -600, w, -600);
    wall(1800, 1200 - w, 1800, 1200 + w);
    addQuad(level, {-w, -600, 0}, {1800, -600, 0}, {1800, 1200 + w, 0}, {-w, 1200 + w, 0});
    addMesh(level);

    ePoint3 eye(0, -350, 120);
    initCollisionState(state);
    int blocked = 0;
    int near = 0;
    int responded = 0;
    for (int frame = 0; frame < 300; ++frame) {
        // 8 units a frame: up the first leg to y 1200, then along the second.
        const float walked = 8.0f * float(frame);
        const ePoint3 feet = walked < 1200.0f ? ePoint3(0, walked, 0) : ePoint3(walked - 1200.0f, 1200, 0);
        const ePoint3 offset = eye - feet;
        const float length = std::fmin(length2D(offset) + 4.0f, 350.0f);
        const float behind = walked < 1200.0f ? 3.14159265f : -1.5707963f;
        const float turn = std::fmin(std::fmax(wrapAngle(behind - headingOf(offset)), -TURN), TURN);
        const float heading = headingOf(offset) + turn;
        const ePoint3 desired =
            feet + ePoint3(std::sin(heading) * length, std::cos(heading) * length, 120.0f);
        // The follow camera clears the sum each update and adds its own turns to it.
        clearTurnSum(state);
        state.turnSum += turn;
        cameraCDR(eye, state, desired, desired, feet, feet, box(), 100.0f, false, false, 350.6f, false, 1.0f);
        responded += state.responseCode != float(RT_NONE);
        const ePoint3 target = feet + ePoint3(0, 0, 100);
        for (const Triangle& t : all) {
            near += distanceToTriangle(eye, t) < nearPlane;
            blocked += segmentHits(eye, target, t);
        }
    }
    EXPECT_EQ(near, 0) << "eye-wall pairs nearer than the near plane";
    EXPECT_EQ(blocked, 0) << "walls seen between the eye and the target";
    EXPECT_GT(responded, 0) << "the corner never got in the way: the walk shows nothing";
}

} // namespace
