#include "engine/app/main_loop.h"
#include "engine/app/net_link.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/camera_zone_packet.h"
#include "gadgets/camera/follow_camera.h"
#include "gadgets/camera/game_camera.h"
#include "gadgets/camera/tests/camera_fixture.h"
#include "gadgets/hero/pad_gadget.h"
#include "lang/boxes.h"
#include "lang/msg.h"
#include "script/vocabulary/boxes.h"

#include <cmath>

namespace {

constexpr float PI = 3.14159265f;

float headingOf(const ePoint3& v) {
    return std::atan2(v.x, v.y);
}

class FollowCameraTest : public CameraFixture {
protected:
    eFollowCameraCtrl& startCamera(const ePoint3& at = ePoint3(0, 0, 0)) {
        addFloor(0.0f, -50000.0f, 50000.0f, -50000.0f, 50000.0f);
        int slot = declare<eFollowCameraCtrl>("camera");
        start(at, {slot});
        camera = static_cast<eFollowCameraCtrl*>(actor->gadget(slot));
        camera->cutIn();
        return *camera;
    }
    void send(const char* name, eRefCounter* argument = nullptr) {
        eRefMsg msg(eString(name), argument);
        msg.addRef();
        EXPECT_EQ(eFollowCameraCtrl::meta(camera, &msg), 1) << name;
    }
    // One camera frame as the game camera runs it.
    void step(float dt = 1.0f) {
        camera->trackActor();
        camera->updateTarget(dt, 1.0f);
        camera->update(dt);
        camera->endFrame();
    }
    eRef<eCameraZonePacket> packet(float r, float h, int mode = 0, const ePoint3& point = ePoint3(0, 0, 0)) {
        eRef<eCameraZonePacket> p(new eCameraZonePacket);
        p->optimalDistance = r;
        p->optimalHeight = h;
        p->pointMode = mode;
        p->point = point;
        return p;
    }
    eFollowCameraCtrl* camera = nullptr;
};

// A cut places the camera behind the actor (+y here) at the optimal R and H from the target point.
TEST_F(FollowCameraTest, CutPlacesTheCameraAtTheOptimalDistances) {
    eFollowCameraCtrl& c = startCamera();
    ePoint3 at;
    c.getPosition(at);
    EXPECT_NEAR(at.x, 0.0f, 1e-3f);
    EXPECT_NEAR(at.y, 280.0f, 1e-2f);
    EXPECT_NEAR(at.z, 180.0f, 1e-2f);

    eRef<eTransform> zone(new eTransform(eString("zone")));
    eRef<eCameraZonePacket> hint = packet(400.0f, 300.0f);
    c.setZoneHint(hint.get(), zone.get());
    send("cut");
    EXPECT_FLOAT_EQ(c.currentR(), 400.0f);
    EXPECT_FLOAT_EQ(c.currentH(), 300.0f);
    EXPECT_NEAR(c.computedPosition().y, 400.0f, 1e-2f);
    EXPECT_NEAR(c.computedPosition().z, 300.0f, 1e-2f);
}

// A hint fades in over 30 time units; left while still fading in it fades out from full weight
// over 30; entered again during the fade-out it fades in from the weight it had reached.
TEST_F(FollowCameraTest, HintFadesInAndOutOverThirtyUnits) {
    eFollowCameraCtrl& c = startCamera();
    eRef<eTransform> zone(new eTransform(eString("zone")));
    eRef<eCameraZonePacket> hint = packet(400.0f, 300.0f);
    c.setZoneHint(hint.get(), zone.get());
    c.stepHintFade(10.0f);
    EXPECT_NEAR(c.hintWeight(), 1.0f / 3.0f, 1e-5f);

    c.setZoneHint(nullptr, nullptr);
    EXPECT_FLOAT_EQ(c.hintFadeTime(), 30.0f);
    c.stepHintFade(12.0f);
    EXPECT_NEAR(c.hintWeight(), 0.6f, 1e-5f);
    // Fading out, the hint no longer sets the optimal values.
    EXPECT_FLOAT_EQ(c.optimalR(), 280.0f);

    c.setZoneHint(hint.get(), zone.get());
    c.stepHintFade(3.0f);
    EXPECT_NEAR(c.hintWeight(), 0.7f, 1e-5f);
    c.stepHintFade(20.0f);
    EXPECT_FLOAT_EQ(c.hintWeight(), 1.0f);
    EXPECT_FLOAT_EQ(c.hintFadeDuration(), 0.0f);

    c.setZoneHint(nullptr, nullptr);
    c.stepHintFade(30.5f);
    EXPECT_EQ(c.hint(), nullptr);
    EXPECT_FLOAT_EQ(c.hintWeight(), 0.0f);
}

// A hint with a point that had fully faded in keeps steering, remembered, while its successor fades
// in; the "CH-no_collide" zone switches collision off only while its hint is current.
TEST_F(FollowCameraTest, ReplacedHintWithPointIsRememberedAndNoCollideFollowsTheZone) {
    eFollowCameraCtrl& c = startCamera();
    eRef<eTransform> quiet(new eTransform(eString("corner CH-no_collide")));
    eRef<eTransform> plain(new eTransform(eString("yard")));
    eRef<eCameraZonePacket> first = packet(400.0f, 300.0f, 1, ePoint3(0, 500, 0));
    eRef<eCameraZonePacket> second = packet(300.0f, 200.0f, 1, ePoint3(500, 0, 0));

    c.setZoneHint(first.get(), quiet.get());
    EXPECT_TRUE(c.isNoCollideZone());
    EXPECT_FALSE(c.isCollisionActive());
    c.stepHintFade(31.0f);
    c.setZoneHint(second.get(), plain.get());
    EXPECT_TRUE(c.isCollisionActive());
    EXPECT_EQ(c.previousHint(), first.get());
    EXPECT_EQ(c.hint(), second.get());
    // Replaced before it was fully in, a hint is not remembered.
    c.setZoneHint(first.get(), quiet.get());
    EXPECT_EQ(c.previousHint(), nullptr);

    c.setZoneHint(nullptr, nullptr);
    EXPECT_TRUE(c.isCollisionActive());
    c.stepHintFade(31.0f);
    EXPECT_EQ(c.hint(), nullptr);
}

// Two nulls with no hint current change nothing: a script's R/H override and the blend flag stay.
TEST_F(FollowCameraTest, TwoNullsWithoutHintChangeNothing) {
    eFollowCameraCtrl& c = startCamera();
    eRef<eFloatPair> rh(new eFloatPair(400.0f, 300.0f));
    send("setOptimalRH", rh.get());
    for (int i = 0; i < 30; ++i)
        step();
    ASSERT_FALSE(c.isRHBlending());
    c.setZoneHint(nullptr, nullptr);
    EXPECT_FLOAT_EQ(c.overrideR(), 400.0f);
    EXPECT_FLOAT_EQ(c.overrideH(), 300.0f);
    EXPECT_FALSE(c.isRHBlending());
    EXPECT_TRUE(c.isCollisionActive());
}

TEST_F(FollowCameraTest, QueryInterfaceAnswersOnlyTheCameraTarget) {
    eFollowCameraCtrl& c = startCamera();
    eCameraCtrl2& ctrl = c;
    EXPECT_EQ(ctrl.queryInterface(&eCameraTarget::typeInfo),
              static_cast<eObject*>(static_cast<eCameraTarget*>(&c)));
    const eTypeInfo* others[] = {&eFollowCameraCtrl::typeInfo, &Gadget::typeInfo, &eGameCamera::typeInfo,
                                 nullptr};
    for (const eTypeInfo* other : others)
        EXPECT_EQ(ctrl.queryInterface(other), nullptr);
}

class SplitScreen : public eMPGameLink {
public:
    float viewAspectScale() const override { return scale; }
    float scale = 1.0f;
};

// "fov" is vertical unless "useFovX" makes it horizontal: then it is narrowed by the viewport's
// aspect times the split-screen shape.
TEST_F(FollowCameraTest, FovIsConvertedFromHorizontalWithUseFovX) {
    eFollowCameraCtrl& c = startCamera();
    SplitScreen views;
    setMPGameLink(&views);
    setFixedTargetSize(800, 400);
    struct Case {
        bool horizontal;
        float scale;
        float expected;
    };
    float quarter = PI / 4.0f;
    for (const Case& k :
         {Case{false, 1.0f, PI / 2.0f}, Case{true, 1.0f, 2.0f * std::atan(std::tan(quarter) / 2.0f)},
          Case{true, 0.5f, PI / 2.0f}, Case{true, 2.0f, 2.0f * std::atan(std::tan(quarter) / 4.0f)}}) {
        SCOPED_TRACE(k.scale);
        c.useFovX = k.horizontal;
        views.scale = k.scale;
        eRefMsg set(eString("fov_set"), new eFloat(90.0f));
        set.addRef();
        ASSERT_EQ(eFollowCameraCtrl::meta(camera, &set), 1);
        step();
        EXPECT_NEAR(c.getFov(), k.expected, 1e-5f);
    }
    setFixedTargetSize(0, 0);
    setMPGameLink(nullptr);
}

// "setOptimalRH" 400, 300 then "setDefaultRH": R and H move at rStep and hStep per time unit, and
// the blend ends only when both have arrived.
TEST_F(FollowCameraTest, OptimalRHOverrideBlendsAtTheSteps) {
    eFollowCameraCtrl& c = startCamera();
    eRef<eFloatPair> rh(new eFloatPair(400.0f, 300.0f));
    send("setOptimalRH", rh.get());
    ASSERT_TRUE(c.isRHBlending());
    c.rStep.set(10.0f);
    c.hStep.set(20.0f);
    for (int i = 1; i <= 6; ++i) {
        step();
        EXPECT_NEAR(c.currentH(), std::min(180.0f + 20.0f * float(i), 300.0f), 1e-3f) << i;
        EXPECT_NEAR(c.currentR(), 280.0f + 10.0f * float(i), 1e-3f) << i;
        EXPECT_TRUE(c.isRHBlending()) << i;
    }
    for (int i = 0; i < 6; ++i)
        step();
    EXPECT_FLOAT_EQ(c.currentR(), 400.0f);
    EXPECT_FALSE(c.isRHBlending());

    send("setDefaultRH");
    for (int i = 0; i < 12; ++i)
        step();
    EXPECT_FLOAT_EQ(c.currentR(), 280.0f);
    EXPECT_FLOAT_EQ(c.currentH(), 180.0f);
    EXPECT_FALSE(c.isRHBlending());
}

// The target runs past the camera and on: the heading of the camera around it turns at most 5
// degrees per time unit, whatever the target does.
TEST_F(FollowCameraTest, HeadingTurnsAtMostFiveDegreesPerUnit) {
    for (float dt : {1.0f, 0.5f}) {
        SCOPED_TRACE(dt);
        eFollowCameraCtrl& c = startCamera();
        float previous = headingOf(c.computedPosition() - c.rawTargetPoint());
        for (int i = 1; i <= 40; ++i) {
            moveActor(ePoint3(0.0f, 40.0f * float(i) * dt, 0.0f));
            step(dt);
            float now = headingOf(c.computedPosition() - c.rawTargetPoint());
            float turned = std::fabs(std::remainder(now - previous, 2.0f * PI));
            EXPECT_LE(turned, dt * 5.0f * PI / 180.0f + 1e-4f) << i;
            previous = now;
        }
        TearDown();
        begun.clear();
        meshes.clear();
        SetUp();
    }
}

// Walking straight away from the camera: R grows toward R° and never past it; H approaches H° in
// proportion.
TEST_F(FollowCameraTest, BackPropagationGrowsRTowardTheOptimalOnly) {
    eFollowCameraCtrl& c = startCamera();
    c.setCurrentRH(150.0f, 250.0f);
    c.cutIn();
    c.setCurrentRH(150.0f, 250.0f);
    float r = c.currentR();
    float hGap = std::fabs(c.currentH() - 180.0f);
    for (int i = 1; i <= 80; ++i) {
        moveActor(ePoint3(0.0f, -20.0f * float(i), 0.0f));
        step();
        EXPECT_GE(c.currentR(), r - 1e-3f) << i;
        EXPECT_LE(c.currentR(), 280.0f + 1e-3f) << i;
        EXPECT_LE(std::fabs(c.currentH() - 180.0f), hGap + 1e-3f) << i;
        r = c.currentR();
        hGap = std::fabs(c.currentH() - 180.0f);
    }
    EXPECT_NEAR(c.currentR(), 280.0f, 1e-2f);
    EXPECT_NEAR(c.currentH(), 180.0f, 3.0f);
}

// Already exactly behind: nothing turns, yet the R/H override is cleared.
TEST_F(FollowCameraTest, ForceBehindWhenAlreadyBehindOnlyClearsTheOverride) {
    eFollowCameraCtrl& c = startCamera();
    eRef<eFloatPair> rh(new eFloatPair(400.0f, 300.0f));
    send("setOptimalRH", rh.get());
    for (int i = 0; i < 20; ++i)
        step();
    ASSERT_FALSE(c.isRHBlending());
    // The actor faces -y; "behind" it is along its +y axis, where the camera is.
    ePoint3 before = c.computedPosition();
    send("forceCameraBehind");
    step();
    EXPECT_FALSE(c.turnBehindRequested());
    EXPECT_EQ(c.overrideR(), eFollowCameraCtrl::UNSET);
    EXPECT_EQ(c.overrideH(), eFollowCameraCtrl::UNSET);
    EXPECT_NEAR(headingOf(c.computedPosition()), headingOf(before), 1e-4f);
}

// Turned behind from the side, the camera comes round over (angle + pi/16) * 5 / pi units.
TEST_F(FollowCameraTest, ForceBehindTurnsOntoTheActorsBack) {
    eFollowCameraCtrl& c = startCamera();
    // A quarter turn of the actor: its back now points along its rotated +y.
    actor->setSRP(eSRP(1.0f, eQuat::fromAxisAngle(ePoint3(0, 0, 1), PI / 2.0f), ePoint3(0, 0, 0)));
    actor->updateWorldSRP();
    eQuat rotation;
    ePoint3 back = c.getTargetRotation(rotation).rotate(ePoint3(0, 1, 0));
    send("forceCameraBehind");
    float duration = (PI / 2.0f + PI / 16.0f) * 5.0f / PI;
    for (int i = 0; i < int(std::ceil(duration)); ++i)
        step();
    EXPECT_NEAR(std::remainder(headingOf(c.computedPosition()) - headingOf(back), 2.0f * PI), 0.0f, 1e-3f);
}

// A blend-in from a camera within reach starts at the optimal place seen from the present one; a
// camera too far away makes it cut instead and answer false.
TEST_F(FollowCameraTest, BlendInFromNearAcceptedFromFarCut) {
    eFollowCameraCtrl& c = startCamera();
    eRef<eGameCamera> view(new eGameCamera);
    c.setGameCamera(view.get());
    struct Case {
        ePoint3 from;
        bool accepted;
        ePoint3 expected;
    };
    for (const Case& k : {Case{ePoint3(500, 0, 200), true, ePoint3(280, 0, 180)},
                          Case{ePoint3(3000, 0, 200), false, ePoint3(0, 280, 180)}}) {
        view->setPosition(k.from);
        view->setViewDir(ePoint3(-1, 0, -0.3f));
        EXPECT_EQ(c.beginBlendIn(), k.accepted);
        EXPECT_NEAR((c.computedPosition() - k.expected).length(), 0.0f, 1e-2f);
    }
    c.setGameCamera(nullptr);
}

TEST_F(FollowCameraTest, SteeringAskedOfAPadThatDisabledIt) {
    int padSlot = declare<ePadGadget>("pad");
    addFloor(0.0f, -5000.0f, 5000.0f);
    int slot = declare<eFollowCameraCtrl>("camera");
    start(ePoint3(0, 0, 0), {padSlot, slot});
    camera = static_cast<eFollowCameraCtrl*>(actor->gadget(slot));
    auto* pad = static_cast<ePadGadget*>(actor->gadget(padSlot));
    struct Case {
        bool disabled;
        bool showIcon;
        bool own;
        bool expected;
    };
    for (const Case& k :
         {Case{false, true, true, true}, Case{false, false, true, false}, Case{false, false, false, true},
          Case{true, true, true, false}, Case{true, true, false, false}}) {
        pad->steeringDisabled = k.disabled;
        camera->rsCanShowIcon = k.showIcon;
        EXPECT_EQ(camera->canSteer(k.own), k.expected) << k.disabled << k.showIcon << k.own;
    }
}

// A frozen controller keeps its output while it is asked to update.
TEST_F(FollowCameraTest, FrozenControllerKeepsItsPosition) {
    eFollowCameraCtrl& c = startCamera();
    ePoint3 before;
    c.getPosition(before);
    send("freezeCamera");
    moveActor(ePoint3(300, 0, 0));
    step();
    ePoint3 after;
    EXPECT_EQ((c.getPosition(after) - before).length(), 0.0f);
    send("unfreezeCamera");
    step();
    EXPECT_GT((c.getPosition(after) - before).length(), 1.0f);
}

} // namespace
