#include "engine/scene/core/group.h"
#include "engine/scene/core/scene.h"
#include "gadgets/camera/camera_target.h"
#include "gadgets/camera/game_camera.h"
#include "gadgets/camera/tests/camera_fixture.h"
#include "gadgets/hero/camera_target_link.h"
#include "gadgets/hero/extra_albox.h"
#include "lang/boxes.h"
#include "lang/msg.h"
#include "platform/debug_keys.h"
#include "platform/perf_graph_probe.h"
#include "testing/fatal_capture.h"

#include <cmath>
#include <string>

namespace {

constexpr std::uint32_t HURT_LAVA = 0x2000000D;
constexpr std::uint32_t KILL_WATER = 0x30000009;

class CameraTargetTest : public CameraFixture {
protected:
    eCameraTarget& startTarget(const ePoint3& at) {
        int slot = declare<eCameraTarget>("target");
        start(at, {slot});
        auto* target = static_cast<eCameraTarget*>(actor->gadget(slot));
        target->resetTarget();
        return *target;
    }
};

// A step of 30 within one sub-step: the trace point is at once on the new level while the visible
// target starts at the old height and eases up over min(60, 5 ln 31) frames times the multiplier.
TEST_F(CameraTargetTest, StepUpEasesOverFiveLogOfTheStep) {
    for (float multiplier : {1.0f, 2.0f}) {
        SCOPED_TRACE(multiplier);
        addFloor(0.0f, -5000.0f, 100.0f);
        addFloor(30.0f, 100.0f, 5000.0f);
        eCameraTarget& target = startTarget(ePoint3(0, 0, 0));
        target.offsetInterpMult = multiplier;
        frame(target);
        ASSERT_FLOAT_EQ(visibleHeight(target), 0.0f);

        moveActor(ePoint3(200, 0, 30));
        frame(target);
        EXPECT_FLOAT_EQ(target.rawTargetPoint().z, 30.0f);
        EXPECT_NEAR(visibleHeight(target), 0.0f, 1.0f);

        float duration = 5.0f * std::log(31.0f) * multiplier;
        float previous = visibleHeight(target);
        int frames = 1;
        while (target.isOffsetEasing() && frames < 200) {
            frame(target);
            ++frames;
            float now = visibleHeight(target);
            EXPECT_GE(now, previous);
            previous = now;
        }
        EXPECT_FLOAT_EQ(visibleHeight(target), 30.0f);
        EXPECT_NEAR(float(frames), std::ceil(duration), 1.0f);
        TearDown();
        begun.clear();
        meshes.clear();
        SetUp();
    }
}

// Walking off a ledge: the held height waits until the actor is gravityZDist below it, then falls
// by gravity (drops of 1, 3, 5... at gravityAccel 2) and never below the new floor.
TEST_F(CameraTargetTest, FallsWithGravityOffALedgeAndStopsOnTheFloor) {
    addFloor(100.0f, -5000.0f, 0.0f);
    addFloor(0.0f, 0.0f, 5000.0f);
    eCameraTarget& target = startTarget(ePoint3(-10, 0, 100));
    frame(target);
    ASSERT_FLOAT_EQ(target.rawTargetPoint().z, 100.0f);

    std::vector<float> heights;
    for (int k = 1; k <= 25; ++k) {
        moveActor(ePoint3(50, 0, std::max(0.0f, 100.0f - 4.0f * float(k))));
        frame(target);
        heights.push_back(target.rawTargetPoint().z);
    }
    // The actor is 20 below at k = 5: that frame holds no more.
    for (int k = 1; k < 5; ++k)
        EXPECT_FLOAT_EQ(heights[k - 1], 100.0f) << k;
    EXPECT_FLOAT_EQ(heights[4], 99.0f);
    EXPECT_FLOAT_EQ(heights[5], 96.0f);
    EXPECT_FLOAT_EQ(heights[6], 91.0f);
    for (float h : heights)
        EXPECT_GE(h, 0.0f);
    EXPECT_FLOAT_EQ(heights.back(), 0.0f);
}

// A jump: the trace point holds while the actor is in the air, and the landing on the same floor
// needs no ease.
TEST_F(CameraTargetTest, JumpHoldsTheHeightAndLandsWithoutEase) {
    addFloor(0.0f, -5000.0f, 5000.0f);
    eCameraTarget& target = startTarget(ePoint3(0, 0, 0));
    frame(target);
    for (float z : {10.0f, 40.0f, 60.0f, 40.0f, 10.0f, 0.0f}) {
        moveActor(ePoint3(0, 0, z));
        frame(target);
        EXPECT_FLOAT_EQ(target.rawTargetPoint().z, 0.0f) << z;
        EXPECT_FALSE(target.isOffsetEasing()) << z;
    }
}

// Stepping down 30: a normal floor is near and the trace point follows it at once with an ease; a
// floor of the hurting kind is never near, so the point falls to it by gravity instead.
TEST_F(CameraTargetTest, HurtingFloorIsNeverNearAndIsReachedByFalling) {
    struct Case {
        std::uint32_t kind;
        float afterOneFrame;
        bool easing;
    };
    for (const Case& c : {Case{0, 0.0f, true}, Case{HURT_LAVA, 29.0f, false}}) {
        SCOPED_TRACE(c.kind);
        addFloor(30.0f, -5000.0f, 0.0f, -5000.0f, 5000.0f, c.kind);
        addFloor(0.0f, 0.0f, 5000.0f, -5000.0f, 5000.0f, c.kind);
        eCameraTarget& target = startTarget(ePoint3(-10, 0, 30));
        frame(target);
        moveActor(ePoint3(10, 0, 0));
        frame(target);
        EXPECT_FLOAT_EQ(target.rawTargetPoint().z, c.afterOneFrame);
        EXPECT_EQ(target.isOffsetEasing(), c.easing);
        TearDown();
        begun.clear();
        meshes.clear();
        SetUp();
    }
}

TEST_F(CameraTargetTest, UnderWaterTheSurfaceIsTheFloor) {
    addFloor(-300.0f, -5000.0f, 5000.0f);
    addFloor(200.0f, -5000.0f, 5000.0f, -5000.0f, 5000.0f, KILL_WATER);
    eCameraTarget& target = startTarget(ePoint3(0, 0, 0));
    frame(target);
    EXPECT_TRUE(target.isOnGround());
    EXPECT_FLOAT_EQ(target.floorPoint().z, 200.0f);
    // The ceiling is the open default above the actor, not the water.
    EXPECT_FLOAT_EQ(target.ceilingPoint().z, 600.0f);
}

// The debug key ')' fills the target's debug lines each frame (floor and ceiling traces, trace
// and target points, offsets) and the view fit's (pitches, fields, where the sphere lies); off,
// there are none. The backslash counter picks the performance graph's value.
TEST_F(CameraTargetTest, DebugKeyShowsTheTraceAndFitValues) {
    addFloor(-300.0f, -5000.0f, 5000.0f);
    addFloor(200.0f, -5000.0f, 5000.0f, -5000.0f, 5000.0f, KILL_WATER);
    eCameraTarget& target = startTarget(ePoint3(0, 0, 0));
    clearDebugKeyCounts();
    frame(target);
    EXPECT_TRUE(target.debugTexts().empty());

    countDebugKey(')');
    frame(target);
    eRef<eGameCamera> camera(new eGameCamera);
    camera->setFov(60.0f);
    camera->setPosition(ePoint3(0, -300, 0));
    target.fitTargetInView(camera.get(), ePoint3(0, 0, 1000), 0.0f);
    const std::vector<std::string>& texts = target.debugTexts();
    ASSERT_EQ(texts.size(), std::size_t(eCameraTarget::DEBUG_LINES));
    const std::pair<eCameraTarget::DebugLine, const char*> expected[] = {
        {eCameraTarget::DEBUG_CEILING, "isCeil:    1, cpt.z: 600.00"},
        {eCameraTarget::DEBUG_GROUND, "isGround: 1, fpt.z: -300.00"},
        {eCameraTarget::DEBUG_UNDERWATER, "UNDERWATER: isGround: 1"},
        {eCameraTarget::DEBUG_FLOOR, "tracePoint/floor:   0.00,   0.00, 200.000000"},
        {eCameraTarget::DEBUG_FLOOR_TO_TARGET, "tracePoint/floor to target diff:   0.00,   0.00,   0.000000"},
        {eCameraTarget::DEBUG_TRACE_POSITION, " tracePos:   0.00,   0.00, 200.000000000000"},
        {eCameraTarget::DEBUG_FIXED_PIVOT, "isFixedPivotPt = 0"},
        {eCameraTarget::DEBUG_CAMERA_PITCH, "cma pitch =  73.30"},
        {eCameraTarget::DEBUG_SPHERE_PITCH, "sph pitch =  13.13"},
        {eCameraTarget::DEBUG_SPHERE_FIELD, "sphFOV_2 =  14.56 /  30.00 / 00000005"},
        {eCameraTarget::DEBUG_VIEW_FIELD, "perspFOV_2 =  30.00"},
        {eCameraTarget::DEBUG_SPHERE_IN_VIEW, "sphPitchInCameraSpace = -60.17"},
        {eCameraTarget::DEBUG_TOP, "TOP: INSIDE"},
        {eCameraTarget::DEBUG_BOTTOM, "BTM: OUTSIDE"},
    };
    for (const auto& [line, text] : expected)
        EXPECT_EQ(texts[line], text) << line;
    EXPECT_EQ(texts[eCameraTarget::DEBUG_OFFSETS].rfind("_offsetValue = ", 0), 0u);
    EXPECT_NE(
        texts[eCameraTarget::DEBUG_OFFSETS].find("offsetH =    0.0, offsetZ =    0.0, lookAtH =  120.0"),
        std::string::npos)
        << texts[eCameraTarget::DEBUG_OFFSETS];

    // The value is base + offsetValue x perOffset.
    struct Graph {
        int count;
        const char* label;
        float base, perOffset;
    };
    const Graph graphs[] = {{4, "50.0f + _offsetValue * 0.1f", 50.0f, 0.1f},
                            {7, "10.0f * dt", 10.0f, 0.0f},
                            {14, "_offsetValue / 5.f + 50.f", 50.0f, 0.2f},
                            {5, nullptr, 0.0f, 0.0f}};
    for (const Graph& g : graphs) {
        setDebugKeyCount('\\', g.count);
        perfGraphProbe = {};
        frame(target);
        if (!g.label) {
            EXPECT_EQ(perfGraphProbe.label, nullptr) << g.count;
            continue;
        }
        EXPECT_STREQ(perfGraphProbe.label, g.label);
        EXPECT_NEAR(perfGraphProbe.value, g.base + target.offsetValue() * g.perOffset, 1e-4f) << g.count;
    }
    clearDebugKeyCounts();
    frame(target);
    EXPECT_TRUE(target.debugTexts().empty());
}

// Hero physics pins the height: floor traces keep it and the point does not fall while pinned;
// unpinned, the point follows the floor again. The movement gadgets reach the same through the
// installed finder.
TEST_F(CameraTargetTest, FixedPivotKeepsThePinnedHeight) {
    addFloor(0.0f, -5000.0f, 5000.0f);
    eCameraTarget& target = startTarget(ePoint3(0, 0, 0));
    frame(target);
    installCameraTargetFinder();
    eCameraTargetLink* link = findCameraTarget(actor, script);
    ASSERT_EQ(link, &target);

    link->fixHeight(ePoint3(0, 0, 150));
    EXPECT_TRUE(target.isPivotFixed());
    for (float z : {150.0f, 120.0f, 40.0f, 160.0f}) {
        moveActor(ePoint3(0, 0, z));
        frame(target);
        EXPECT_FLOAT_EQ(target.floorPoint().z, 150.0f) << z;
        EXPECT_FLOAT_EQ(target.rawTargetPoint().z, 150.0f) << z;
    }
    link->releaseHeight();
    EXPECT_FALSE(target.isPivotFixed());
    moveActor(ePoint3(0, 0, 0));
    frame(target);
    EXPECT_FLOAT_EQ(target.floorPoint().z, 0.0f);
    EXPECT_FLOAT_EQ(target.rawTargetPoint().z, 0.0f);
    setCameraTargetFinder(nullptr);
}

TEST_F(CameraTargetTest, ActorWithoutCollisionBoxIsFatalAtRestart) {
    int slot = declare<eCameraTarget>("target");
    actor = new CameraActor;
    actor->setName(eString("hero"));
    actor->setScript(script);
    auto* target = static_cast<eCameraTarget*>(actor->gadget(slot));
    target->begin(actor, script);
    begun.push_back(target);
    QuietFatalReports quiet;
    EXPECT_NE(fatalMessage([&] {
                  target->restart();
              }).find("no ALBox. use /prop misc.sphere.radius = 1/ to create it..."),
              std::string::npos);
}

// An actor with an extra collision box traces through that box, which follows the actor and leaves
// the actor's tree when its gadget ends.
TEST_F(CameraTargetTest, ExtraBoxIsTheTraceBox) {
    eTriMesh* floor = addFloor(-40.0f, -5000.0f, 5000.0f);
    // The scene whose collision manager enters the extra box.
    eRef<eScene> scene(new eScene);
    int extraSlot = declare<eExtraAlbox>("extra");
    int slot = declare<eCameraTarget>("target");
    start(ePoint3(0, 0, 0), {extraSlot, slot});
    auto* extra = static_cast<eExtraAlbox*>(actor->gadget(extraSlot));
    auto* target = static_cast<eCameraTarget*>(actor->gadget(slot));
    scene->collisionMgr().processRequests();
    ASSERT_NE(extra->box(), nullptr);
    EXPECT_EQ(target->traceBox(), extra->box());
    EXPECT_EQ(extra->group()->getParent(), actor.get());
    eBox3 box = extra->box()->getBox();
    EXPECT_FLOAT_EQ(box.maximum.x - box.minimum.x, 700.0f);
    EXPECT_FLOAT_EQ(box.maximum.z - box.minimum.z, 40000.0f);

    extra->box()->addCollider(floor->getALBox());
    moveActor(ePoint3(1000, 0, 0));
    extra->update(nullptr);
    box = extra->box()->getBox();
    EXPECT_FLOAT_EQ((box.minimum.x + box.maximum.x) / 2.0f, 1000.0f);
    target->resetTarget();
    EXPECT_FLOAT_EQ(target->floorPoint().z, -40.0f);

    eRef<eGroup> group(extra->group());
    extra->end(actor, script);
    begun.erase(begun.begin());
    EXPECT_EQ(group->getParent(), nullptr);
}

TEST_F(CameraTargetTest, ReplicatedCommandsShiftPinAndUnpin) {
    addFloor(0.0f, -5000.0f, 5000.0f);
    eCameraTarget& target = startTarget(ePoint3(0, 0, 0));
    eRef<eFloat> value(new eFloat(40.0f));
    EXPECT_EQ(target.replicatedCall(1, value.get()), 1);
    EXPECT_FLOAT_EQ(target.pendingShift(), 40.0f);
    EXPECT_EQ(target.replicatedCall(2, value.get()), 1);
    EXPECT_TRUE(target.isPivotFixed());
    EXPECT_FLOAT_EQ(target.floorPoint().z, 40.0f);
    EXPECT_EQ(target.replicatedCall(3, nullptr), 1);
    EXPECT_FALSE(target.isPivotFixed());
    EXPECT_EQ(target.replicatedCall(2, nullptr), -1);
    EXPECT_EQ(target.replicatedCall(4, value.get()), -1);
}

TEST_F(CameraTargetTest, LookAtHeightAlongWorldOrTheActorsUpAxis) {
    addFloor(0.0f, -5000.0f, 5000.0f);
    eCameraTarget& target = startTarget(ePoint3(0, 0, 0));
    frame(target);
    ePoint3 straight = target.getLookAtPoint();
    EXPECT_NEAR(straight.z, 120.0f, 1e-4f);

    // Lying on its side the actor's up axis is world -y.
    actor->setSRP(eSRP(1.0f, eQuat::fromAxisAngle(ePoint3(1, 0, 0), 3.14159265f / 2.0f), ePoint3(0, 0, 0)));
    actor->updateWorldSRP();
    target.rotateLookAtH = true;
    ePoint3 turned = target.getLookAtPoint();
    EXPECT_NEAR(turned.z, 0.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(turned.y), 120.0f, 1e-3f);
}

// A target that asks for the view filter, as the follow camera does while it runs.
class FilteringTarget : public eCameraTarget {
public:
    bool usesViewFilter() override { return filter; }
    bool filter = true;
};

class ViewFitTest : public ::testing::Test {
protected:
    void SetUp() override {
        camera = new eGameCamera;
        camera->setFov(60.0f);
        target.disableSphere();
    }
    ePoint3 fit(const ePoint3& eye, const ePoint3& lookAt) {
        camera->setPosition(eye);
        target.fitTargetInView(camera.get(), lookAt, 0.0f);
        return camera->getForward();
    }
    struct Target : FilteringTarget {
        void disableSphere() {
            eMsg msg("disableSphBound");
            msg.addRef();
            meta(this, &msg);
        }
    } target;
    eRef<eGameCamera> camera;
};

// Without the filter (one sample, or a target that does not use it) the camera looks straight at
// the look-at point; with it the direction is the average over the records.
TEST_F(ViewFitTest, FilterAveragesDirectionsOnlyWhenUsed) {
    struct Case {
        bool filter;
        int samples;
        bool averaged;
    };
    for (const Case& c : {Case{true, 8, true}, Case{true, 1, false}, Case{false, 8, false}}) {
        SCOPED_TRACE(c.samples);
        target.filter = c.filter;
        target.numFilterSamples = c.samples;
        target.clearViewFilter();
        fit(ePoint3(0, 0, 0), ePoint3(0, 100, 0));
        ePoint3 d = fit(ePoint3(0, 0, 0), ePoint3(100, 0, 0));
        if (c.averaged) {
            EXPECT_NEAR(d.x, std::sqrt(0.5f), 1e-4f);
            EXPECT_NEAR(d.y, std::sqrt(0.5f), 1e-4f);
        } else {
            EXPECT_NEAR(d.x, 1.0f, 1e-4f);
            EXPECT_NEAR(d.y, 0.0f, 1e-4f);
        }
    }
}

// A camera that stands still stays where it stands, level with the look-at point or looking down
// on it from high above: the filter keeps its horizontal distance, not the slant one.
TEST_F(ViewFitTest, RecordsStayAtMostEightAndTheCameraKeepsTheAverageDistance) {
    for (const ePoint3& eye : {ePoint3(0, -200, 0), ePoint3(0, -200, 200), ePoint3(-150, -80, 300)}) {
        SCOPED_TRACE(eye.z);
        target.clearViewFilter();
        for (int i = 0; i < 12; ++i)
            fit(eye, ePoint3(0, 0, 0));
        EXPECT_EQ(target.filterCount(), 8);
        EXPECT_NEAR(camera->getPosition().x, eye.x, 1e-3f);
        EXPECT_NEAR(camera->getPosition().y, eye.y, 1e-3f);
        EXPECT_NEAR(camera->getPosition().z, eye.z, 1e-3f);
    }
}

// The bounding sphere (radius 80 at 70 above the actor) that would leave the 60-degree field below
// its lower edge pulls the view down until the sphere touches the edge.
TEST(CameraTargetViewFit, SphereBoundPullsThePitchDown) {
    eRef<eGameCamera> camera(new eGameCamera);
    camera->setFov(60.0f);
    eCameraTarget target;
    // The actor (and the sphere) at the origin; the camera 300 back, looking far up.
    camera->setPosition(ePoint3(0, -300, 0));
    target.fitTargetInView(camera.get(), ePoint3(0, 0, 1000), 0.0f);
    ePoint3 d = camera->getForward();
    float pitch = std::atan2(d.z, std::hypot(d.x, d.y));
    ePoint3 toCentre(0, 300, 70);
    float sphere = std::atan2(70.0f, 300.0f);
    float half = std::atan2(80.0f, toCentre.length());
    EXPECT_NEAR(pitch, sphere - half + 3.14159265f / 6.0f, 1e-4f);
}

} // namespace
