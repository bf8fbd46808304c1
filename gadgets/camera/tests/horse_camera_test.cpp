#include "engine/app/main_loop.h"
#include "engine/scene/core/scene.h"
#include "gadgets/camera/game_camera.h"
#include "gadgets/camera/horse_camera.h"
#include "gadgets/camera/tests/camera_fixture.h"
#include "gadgets/hero/tests/horse_fixture.h"
#include "script/runtime/actor/state.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float PI = 3.14159265f;

// The horse as the camera reads it, set by the test.
class FakeHorse : public eHorseCameraSource {
public:
    float spineDeviation() override { return spine; }
    ePoint3 bodyPosition() override { return position; }
    eQuat bodyRotation() override { return rotation; }
    ePoint3 bodyVelocity() override { return velocity; }
    float bodyHeight() override { return height; }
    ePoint3 splineDirection() override { return spline; }

    float spine = 0.0f;
    ePoint3 position{0.0f, 0.0f, 100.0f};
    eQuat rotation = eQuat::identity();
    ePoint3 velocity{0.0f, 0.0f, 0.0f};
    float height = 100.0f;
    ePoint3 spline{0.0f, -1.0f, 0.0f};
};

eQuat turnedBy(float angle) {
    return eQuat::fromAxisAngle(ePoint3(0, 0, 1), angle);
}

// A horse standing at the origin facing -y, its body 100 up; the camera's goal lies behind it (+y).
class HorseCameraTest : public CameraFixture {
protected:
    eHorseCameraCtrl& startCamera() {
        addFloor(0.0f, -50000.0f, 50000.0f, -50000.0f, 50000.0f);
        int slot = declare<eHorseCameraCtrl>("camera");
        start(ePoint3(0, 0, 0), {slot});
        camera = static_cast<eHorseCameraCtrl*>(actor->gadget(slot));
        camera->setHorseSource(&horse);
        camera->cutIn();
        return *camera;
    }
    // A new actor and script for the next case of a table.
    void freshFixture() {
        TearDown();
        begun.clear();
        meshes.clear();
        walls.clear();
        script = new Script(eString("rider"));
    }
    // The actor's and the body's heading together.
    void turnHorse(float angle) {
        actor->setSRP(eSRP(1.0f, turnedBy(angle), ePoint3(0, 0, 0)));
        actor->updateWorldSRP();
        horse.rotation = turnedBy(angle);
    }
    // A wall across y = at owned by an actor of the given name, placed under the level.
    void addWallActor(const char* name, float at) {
        eRef<Actor> owner(new Actor);
        owner->setName(eString(name));
        level->attachChild(owner, -1);
        owner->setSRP(eSRP::identity());
        owner->updateWorldSRP();
        eRef<eMaterial> material(new eMaterial());
        auto* wall =
            new eTriMesh(eString("wall"), owner, material, -50000, -50000, -50000, 50000, 50000, 50000);
        eRef<eGeoSet> set(new eGeoSet);
        const ePoint3 corners[6] = {{-500, at, 0}, {500, at, 0},   {500, at, 600},
                                    {-500, at, 0}, {500, at, 600}, {-500, at, 600}};
        set->numVertices = 6;
        auto* points = new e3fXArray(6);
        for (int i = 0; i < 6; ++i)
            points->data[i] = ePoint4(corners[i].x, corners[i].y, corners[i].z, 0.0f);
        set->points[0] = points;
        set->buildAABBTree();
        wall->setGeoSet(set);
        actor->getALBox()->addCollider(wall->getALBox());
        walls.push_back(wall);
    }

    FakeHorse horse;
    eHorseCameraCtrl* camera = nullptr;
    std::vector<eTriMesh*> walls;
};

// The heading output closes the gap to the desired heading by 1 - 0.4^dt per update, whatever the
// step; without "Kd" no derivative term adds to it, with it the output's own rate does.
TEST_F(HorseCameraTest, HeadingFollowClosesByTheReturnRatio) {
    eHorseCameraCtrl& c = startCamera();
    turnHorse(0.5f);
    eQuat rotation = turnedBy(0.5f);
    const float desired = quatYaw(rotation);
    for (float dt : {1.0f, 0.5f, 2.0f}) {
        c.setHeadingOutput(0.0f);
        float gap = desired;
        for (int i = 0; i < 4; ++i) {
            c.followHeading(dt);
            gap *= std::pow(0.4f, dt);
            EXPECT_NEAR(desired - c.headingOutput(), gap, 1e-5f) << "dt " << dt << " update " << i;
        }
    }

    // The spine deviation turns the desired heading by 0.6 of it.
    horse.spine = 0.2f;
    c.setHeadingOutput(desired - 0.12f);
    c.followHeading(1.0f);
    EXPECT_NEAR(c.headingOutput(), desired - 0.12f, 1e-5f);
    EXPECT_NEAR(c.headingError(), 0.0f, 1e-5f);

    // With Kd the last change of the output carries on.
    horse.spine = 0.0f;
    c.Kd = 0.5f;
    c.setHeadingOutput(0.0f);
    c.followHeading(1.0f);
    float first = c.headingOutput();
    c.followHeading(1.0f);
    float withoutRate = first + (desired - first) * 0.6f;
    EXPECT_NEAR(c.headingOutput(), withoutRate + 0.5f * first, 1e-5f);
}

// The swing is driven by the heading error clamped to 10°: a held turn settles it at
// 1.5 × 10° / 0.018 on the side of the turn; long steps that would throw it further stop at ±50. The
// look-at point is leaned sideways by "sideOffsetMultiplier" × 1.85 × the swing × the aspect factor.
TEST_F(HorseCameraTest, SwingFollowsTheTurnWithinItsLimit) {
    eHorseCameraCtrl& c = startCamera();
    // A return ratio of 0 keeps the output, so the error holds.
    c.cameraReturnRatio = 0.0f;
    const float settled = 1.5f * 0.17453292f / 0.018f;
    struct Case {
        float turn;
        float dt;
    };
    for (Case k : {Case{1.0f, 1.0f}, Case{-1.0f, 1.0f}, Case{0.05f, 1.0f}, Case{1.0f, 4.0f}}) {
        SCOPED_TRACE(k.turn);
        c.restart();
        turnHorse(0.0f);
        c.setHeadingOutput(quatYaw(turnedBy(0.0f)));
        turnHorse(k.turn);
        float peak = 0.0f;
        for (int i = 0; i < 600; ++i) {
            c.followHeading(k.dt);
            c.swing(k.dt);
            peak = std::max(peak, std::fabs(c.swingPosition()));
        }
        if (k.dt > 3.0f) {
            EXPECT_FLOAT_EQ(peak, 50.0f);
            continue;
        }
        float error = std::clamp(c.headingError(), -0.17453292f, 0.17453292f);
        EXPECT_NEAR(c.swingPosition(), settled * error / 0.17453292f, 1e-2f);
        EXPECT_LE(peak, 50.0f);
    }

    c.restart();
    turnHorse(0.0f);
    c.setHeadingOutput(0.0f);
    turnHorse(1.0f);
    for (int i = 0; i < 600; ++i) {
        c.followHeading(1.0f);
        c.swing(1.0f);
    }
    eRef<eGameCamera> view(new eGameCamera(eString("$observer")));
    view->setPosition(ePoint3(0, 1000, 100));
    c.fitTargetInView(view.get(), ePoint3(0, 0, 100), 0.0f);
    float lean = 20.0f * 1.85f * c.swingPosition() * (getViewportAspect() / 1.7777778f);
    ASSERT_GT(std::fabs(lean), 100.0f);
    // The side is the camera's offset turned by a quarter turn: +x here.
    ePoint3 expected = ePoint3(-lean, -1000, 0).normalized();
    ePoint3 forward = view->getForward();
    EXPECT_NEAR(forward.x, expected.x, 1e-4f);
    EXPECT_NEAR(forward.y, expected.y, 1e-4f);
    EXPECT_FLOAT_EQ(view->getPosition().y, 1000.0f);
}

// A fence between the eye and the chase goal pulls the goal in and softens the spring three times;
// once the way is clear the free distance grows back by 20 per time unit. Actors whose names mark
// companions of the ride never pull the camera in.
TEST_F(HorseCameraTest, ObstacleTracePullsTheGoalInExceptForCompanions) {
    struct Case {
        const char* owner;
        bool pulls;
    };
    for (Case k : {Case{"fence01", true}, Case{"horseTame01", false}, Case{"HORSETAME", false},
                   Case{"gp_aloe_big", false}, Case{"c_foal_crossed02", false}}) {
        SCOPED_TRACE(k.owner);
        freshFixture();
        startCamera();
        addWallActor(k.owner, 250.0f);
        camera->chase(1.0f);
        EXPECT_EQ(camera->lastTraceHit(), k.pulls);
        if (k.pulls) {
            EXPECT_NEAR(camera->chaseGoal().y, 250.0f, 0.5f);
            EXPECT_FLOAT_EQ(camera->chaseDivisor(), 3.0f);
        } else {
            EXPECT_NEAR(camera->chaseGoal().y, 360.0f, 1e-2f);
            EXPECT_NEAR(camera->chaseGoal().z, 250.0f, 1e-2f);
            EXPECT_FLOAT_EQ(camera->chaseDivisor(), 1.0f);
        }
    }

    // The fence goes: the free distance regrows at 20 per time unit up to the clear way.
    freshFixture();
    startCamera();
    addWallActor("fence", 250.0f);
    camera->chase(1.0f);
    float held = camera->freeDistance();
    EXPECT_LT(held, 250.0f);
    walls.back()->setNoCollideFlags(eNode::COLLIDES_WITH_NOTHING);
    camera->chase(1.0f);
    EXPECT_FALSE(camera->lastTraceHit());
    EXPECT_FLOAT_EQ(camera->freeDistance(), held);
    for (int i = 1; i <= 3; ++i) {
        camera->chase(0.5f);
        EXPECT_NEAR(camera->freeDistance(), held + 10.0f * float(i), 1e-3f);
    }
}

// The camera stops at the paddock's walls while the horse is inside; with the horse outside or
// without a paddock nothing is clipped. Obstacles clip at their near face.
TEST_F(HorseCameraTest, PaddockAndObstaclesClipTheCamera) {
    eHorseCameraCtrl& c = startCamera();
    const ePoint3 lookAt(0, 0, 100);
    ePoint3 eye(0, 1500, 300);
    c.clipCamera(eye, lookAt);
    EXPECT_FLOAT_EQ(eye.y, 1500.0f) << "no paddock";

    c.setPaddockBox(eBox3(ePoint3(-1000, -1000, 0), ePoint3(1000, 1000, 500)));
    struct Case {
        ePoint3 eye;
        ePoint3 expected;
    };
    for (Case k :
         {Case{{0, 1500, 300}, {0, 1000, 100 + 200.0f * 1000 / 1500}}, Case{{-3000, 0, 100}, {-1000, 0, 100}},
          Case{{500, 500, 100}, {500, 500, 100}}, Case{{2000, -2000, 100}, {1000, -1000, 100}}}) {
        ePoint3 at = k.eye;
        c.clipCamera(at, lookAt);
        EXPECT_NEAR(at.x, k.expected.x, 1e-2f);
        EXPECT_NEAR(at.y, k.expected.y, 1e-2f);
        EXPECT_NEAR(at.z, k.expected.z, 1e-2f);
    }
    moveActor(ePoint3(0, 3000, 0));
    eye = ePoint3(0, 3500, 100);
    c.clipCamera(eye, ePoint3(0, 3000, 100));
    EXPECT_FLOAT_EQ(eye.y, 3500.0f) << "horse outside the paddock";
}

// At begin the first "+camera_paddock" mesh gives the box and leaves the scene; "+camera_obstacle"
// meshes are kept and clip the camera at the face toward the horse.
TEST_F(HorseCameraTest, BeginFindsThePaddockAndObstacles) {
    eRef<eScene> scene(new eScene);
    eRef<eTransform> place(new eTransform(eString("place"), scene));
    place->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(100, 0, 0)));
    place->updateWorldSRP();
    eRef<eMaterial> material(new eMaterial());
    auto* paddock =
        new eTriMesh(eString("+Camera_Paddock01"), place, material, -1000, -1000, 0, 1000, 1000, 500);
    eRef<eNode> keep(paddock);
    auto* obstacle =
        new eTriMesh(eString("+camera_obstacle_wall"), scene, material, -100, 550, 0, 100, 650, 150);
    for (eTriMesh* mesh : {paddock, obstacle}) {
        eRef<eGeoSet> set(new eGeoSet);
        auto* points = new e3fXArray(3);
        points->data[0] = ePoint4(-1000, -1000, 0, 0);
        points->data[1] = ePoint4(1000, 1000, 500, 0);
        points->data[2] = ePoint4(1000, -1000, 0, 0);
        if (mesh == obstacle) {
            points->data[0] = ePoint4(-100, 550, 0, 0);
            points->data[1] = ePoint4(100, 650, 150, 0);
            points->data[2] = ePoint4(100, 550, 0, 0);
        }
        set->numVertices = 3;
        set->points[0] = points;
        set->buildAABBTree();
        mesh->setGeoSet(set);
    }
    eHorseCameraCtrl& c = startCamera();
    ASSERT_TRUE(c.hasPaddock());
    EXPECT_FLOAT_EQ(c.paddockBox().minimum.x, -900.0f);
    EXPECT_FLOAT_EQ(c.paddockBox().maximum.x, 1100.0f);
    EXPECT_EQ(paddock->getParent(), nullptr);
    EXPECT_EQ(c.obstacleCount(), 1);

    ePoint3 eye(0, 800, 300);
    c.clipCamera(eye, ePoint3(0, 0, 100));
    EXPECT_NEAR(eye.y, 550.0f, 1e-2f);
    EXPECT_NEAR(eye.z, 100.0f + 200.0f * 550.0f / 800.0f, 1e-2f);
}

// Without a heading offset the look-at point is pulled ahead of the horse and lowered; with one
// above 1° the camera orbits the plain look-at point at ("targetDist" + extra) / "zoom", turned by the
// offset from the horse's heading, and never drops below the look-at height.
TEST_F(HorseCameraTest, OrbitPlacementAndTheChaseLookAt) {
    eHorseCameraCtrl& c = startCamera();
    ePoint3 plain = c.eCameraTarget::getLookAtPoint();
    ePoint3 chaseLook = c.getLookAtPoint();
    EXPECT_NEAR(chaseLook.y, plain.y - 200.0f, 1e-3f) << "ahead of a horse facing -y";
    EXPECT_NEAR(chaseLook.z, plain.z - 100.0f, 1e-3f);

    struct Case {
        float yawOffset;
        float horseTurn;
        float pitch;
        float zoom;
    };
    for (Case k : {Case{90.0f, 0.0f, 20.0f, 2.0f}, Case{-45.0f, 1.0f, 0.0f, 1.0f},
                   Case{180.0f, -0.5f, -30.0f, 1.0f}}) {
        SCOPED_TRACE(k.yawOffset);
        c.yawOffsetDegress = k.yawOffset;
        c.zoom = k.zoom;
        c.pitch.set(k.pitch);
        turnHorse(k.horseTurn);
        ePoint3 look = c.getLookAtPoint();
        EXPECT_NEAR((look - c.eCameraTarget::getLookAtPoint()).length(), 0.0f, 1e-3f) << "plain look-at";
        c.update(1.0f);
        ePoint3 offset = c.computedPosition() - look;
        float distance = 1600.0f / k.zoom;
        float horizontal = distance * std::cos(k.pitch * PI / 180.0f);
        EXPECT_NEAR(std::hypot(offset.x, offset.y), horizontal, 0.5f);
        EXPECT_NEAR(offset.z, std::max(0.0f, distance * std::sin(k.pitch * PI / 180.0f)), 0.5f);
        float heading = quatYaw(turnedBy(k.horseTurn)) + k.yawOffset * PI / 180.0f;
        EXPECT_NEAR(std::remainder(std::atan2(offset.x, offset.y) - heading, 2.0f * PI), 0.0f, 1e-3f);
        EXPECT_NEAR((c.chasePosition() - c.computedPosition()).length(), 0.0f, 1e-3f);
    }
}

// The roll is the horse's bank about its long axis times "rollFactor"; its heading never leaks in.
TEST_F(HorseCameraTest, RollFollowsTheBankOnly) {
    eHorseCameraCtrl& c = startCamera();
    EXPECT_FLOAT_EQ(c.getRoll(), 0.0f);
    c.rollFactor = 0.5f;
    turnHorse(1.2f);
    EXPECT_NEAR(c.getRoll(), 0.0f, 1e-5f);
    actor->setSRP(eSRP(1.0f, eQuat::fromAxisAngle(ePoint3(0, 1, 0), 0.3f), ePoint3(0, 0, 0)));
    actor->updateWorldSRP();
    EXPECT_NEAR(std::fabs(c.getRoll()), 0.15f, 1e-4f);
}

// "canBlendTo" puts the chase goal to the horse's side instead of ahead of it, on the other side while
// the rider dismounts to the right, and halves the spring; the camera swings toward that side.
TEST_F(HorseCameraTest, ABlendableCameraChasesTheSideTheRiderGetsOffAt) {
    struct Case {
        bool canBlendTo;
        const char* state;
        float turn;
        ePoint3 goal;
        float divisor;
    };
    // The horse faces -y: its +x is the goal's side, 0.45 × 800 off its body, 250 above the ground.
    for (const Case& k : {Case{false, "dismountRight", 0.0f, {0, 360, 250}, 1.0f},
                          Case{true, "ride", 0.0f, {360, 0, 250}, 2.0f},
                          Case{true, "dismountRight", 0.0f, {-360, 0, 250}, 2.0f},
                          Case{true, "dismountRight", PI, {360, 0, 250}, 2.0f}}) {
        SCOPED_TRACE(std::string(k.state) + (k.canBlendTo ? " blendable" : ""));
        freshFixture();
        startCamera();
        camera->canBlendTo = k.canBlendTo;
        eRef<State> state(new State(eString(k.state)));
        actor->setActiveState(0, state.get());
        actor->setActiveDepth(1);
        turnHorse(k.turn);
        const ePoint3 before = camera->computedPosition();
        camera->chase(1.0f);
        EXPECT_NEAR((camera->chaseGoal() - k.goal).length(), 0.0f, 0.05f);
        EXPECT_FLOAT_EQ(camera->chaseDivisor(), k.divisor);
        // Cut in behind the horse, the camera is pulled round toward a goal at the side.
        const ePoint3 toGoal = k.goal - before;
        if (k.canBlendTo) {
            EXPECT_GT(camera->chaseVelocity().dot(ePoint3(toGoal.x, toGoal.y, 0.0f)), 0.0f);
        }
        actor->setActiveDepth(0);
    }
}

// A cut whose goal lies behind a wall starts the camera at the wall, pushed 30 off it, with the free
// distance reaching the wall; the blend-in is accepted even from a view too far away to blend from.
TEST_F(HorseCameraTest, CutBehindAWallAndAlwaysBlendable) {
    startCamera();
    EXPECT_FLOAT_EQ(camera->freeDistance(), 1000.0f);
    addWallActor("fence", 250.0f);
    camera->cutIn();
    const ePoint3 from(0, 0, 200);
    const ePoint3 goal(0, 360, 250);
    const ePoint3 hit = from + (goal - from) * (250.0f / 360.0f);
    EXPECT_NEAR(camera->freeDistance(), (hit - from).length(), 0.05f);
    EXPECT_NEAR(std::fabs(camera->chasePosition().y - 250.0f), 30.0f, 0.5f);
    EXPECT_NEAR(camera->chasePosition().z, hit.z, 0.5f);

    eRef<eGameCamera> view(new eGameCamera(eString("$observer")));
    view->setPosition(ePoint3(5000, 5000, 100));
    camera->setGameCamera(view.get());
    testing::internal::CaptureStdout();
    EXPECT_TRUE(camera->beginBlendIn());
    EXPECT_NE(testing::internal::GetCapturedStdout().find("NOT isDistLT"), std::string::npos);
    camera->setGameCamera(nullptr);
}

// The rider's head: a "$child-1" actor without "E_B_head" is a configuration error; with it the
// first-person placement sits at the head.
TEST_F(HorseCameraTest, FirstPersonPlacementAtTheRidersHead) {
    eRef<eScene> scene(new eScene);
    eRef<Actor> child(new Actor);
    child->setName(eString("$child-1"));
    scene->attachChild(child, -1);
    child->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(10, 20, 150)));
    child->updateWorldSRP();
    {
        QuietFatalReports quiet;
        int slot = declare<eHorseCameraCtrl>("camera");
        std::string message = fatalMessage([&] { start(ePoint3(0, 0, 0), {slot}); });
        EXPECT_NE(message.find("xform 'E_B_head' not found."), std::string::npos) << message;
    }
    freshFixture();
    eRef<eTransform> head(new eTransform(eString("E_B_head"), child));
    head->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0, 0, 60)));
    eHorseCameraCtrl& c = startCamera();
    c.isFPPCam = true;
    c.update(1.0f);
    EXPECT_NEAR(c.computedPosition().x, 30.0f, 1e-3f);
    EXPECT_NEAR(c.computedPosition().y, 0.0f, 1e-3f);
    EXPECT_NEAR(c.computedPosition().z, 210.0f, 1e-3f);
    EXPECT_FLOAT_EQ(c.chaseVelocity().length(), 0.0f);
}

// Against the real horse: a cut puts the camera at the chase goal behind the horse's body, and the
// goal turns with the horse.
class HorseCameraOnHorse : public HorseTest {};

TEST_F(HorseCameraOnHorse, CutPlacesTheCameraBehindTheBody) {
    addGround(0.0f);
    eOde_horse* horse = startHorse();
    Rider& rider = riders.back();
    eRef<eHorseCameraCtrl> camera(new eHorseCameraCtrl);
    camera->begin(rider.actor, nullptr);
    camera->setHorse(horse);
    camera->restart();
    camera->cutIn();
    ePoint3 body = horse->getBodyPosition();
    EXPECT_FLOAT_EQ(horse->getBodyHeight(), 100.0f);
    ePoint3 at = camera->computedPosition();
    ePoint3 behind = horse->getBodyRotation().rotate(ePoint3(0, 360, 0));
    EXPECT_NEAR(at.x, body.x + behind.x, 1.0f);
    EXPECT_NEAR(at.y, body.y + behind.y, 1.0f);
    EXPECT_NEAR(at.z, body.z + 150.0f, 1.0f);
    // Standing still, the spring keeps the camera there.
    for (int i = 0; i < 30; ++i) {
        frame(horse);
        camera->trackActor();
        camera->updateTarget(1.0f, 1.0f);
        camera->update(1.0f);
        camera->endFrame();
    }
    EXPECT_NEAR((camera->computedPosition() - at).length(), 0.0f, 20.0f);
    camera->end(rider.actor, nullptr);
}

} // namespace
