// The follow camera run by a game camera: the move into the rider's eyes with the binoculars and
// their zoom, second targets, the test camera, a follow camera whose gadget goes mid-blend, and a
// zone hint that swings the view round a corridor's corner.
#include "engine/app/net_link.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/action_table.h"
#include "engine/scene/nodes/camera_zone_packet.h"
#include "engine/window/pads.h"
#include "gadgets/camera/binoculars.h"
#include "gadgets/camera/camera_gadgets.h"
#include "gadgets/camera/follow_camera.h"
#include "gadgets/camera/game_camera.h"
#include "gadgets/camera/tests/camera_doubles.h"
#include "gadgets/camera/tests/camera_fixture.h"
#include "gadgets/camera/tests/camera_test_classes.h"
#include "lang/msg.h"
#include "lang/registration.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float PI = 3.14159265f;

float headingOf(const ePoint3& v) {
    return std::atan2(v.x, v.y);
}

float angleBetween(float a, float b) {
    return std::fabs(std::remainder(a - b, 2.0f * PI));
}

// The user interface's 2-D layer as this library knows it: a group of its class id.
class Ortho : public eGroup {
public:
    const eTypeInfo* getTypeInfo() const override { return TypeInfo::getTypeInfo(0xAACC); }
};

class FollowView : public CameraFixture {
protected:
    static void SetUpTestSuite() { bindCameraTestClasses(); }
    void SetUp() override {
        CameraFixture::SetUp();
        resetPads();
        scene = new eScene;
        eScene::setCurrent(scene);
        scene->attachChild(new Ortho);
        view = new eGameCamera(eString("$observer"));
        view->resetCamera();
    }
    void TearDown() override {
        CameraFixture::TearDown();
        resetPads();
        eScene::setCurrent(nullptr);
    }

    // The rider's follow camera, made the view's game controller and cut in.
    eFollowCameraCtrl& startCamera(bool withBinoculars = false) {
        addFloor(0.0f, -50000.0f, 50000.0f, -50000.0f, 50000.0f);
        int slot = declare<eFollowCameraCtrl>("camera");
        start(ePoint3(0, 0, 0), {slot});
        camera = static_cast<eFollowCameraCtrl*>(actor->gadget(slot));
        if (withBinoculars) {
            // An empty overlay with one track: no archive to load.
            glasses = new eBinoculars;
            glasses->archiveName = eString("");
            glasses->begin(actor, script);
            glasses->restart();
            begun.push_back(glasses.get());
            camera->svBinoculars = glasses.get();
        }
        camera->setGameCamera(view.get());
        view->requestController(camera, true, false);
        frame();
        return *camera;
    }
    // Frames of the game camera (three sub-steps each).
    void frame(int n = 1) {
        for (int i = 0; i < n; ++i)
            view->updateCtrl(1.0f, 0.0f);
    }
    // One whole-unit step of the controller alone, as the game camera makes it without sub-steps.
    void step() {
        camera->trackActor();
        camera->updateTarget(1.0f, 1.0f);
        camera->update(1.0f);
        camera->fitTargetInView(view.get(), camera->getLookAtPoint(), 0.0f);
        camera->endFrame();
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i)
            step();
    }
    void wantSubjective(bool on) {
        camera->forceSubjectiveView = on;
        eMsg msg(eString("enableSubjectiveView"));
        msg.addRef();
        eFollowCameraCtrl::meta(camera, &msg);
    }
    int heard(const char* event) const {
        return int(std::count(actor->received.begin(), actor->received.end(), std::string(event)));
    }
    ePoint3 offset() const {
        ePoint3 target;
        camera->getTargetPoint(target);
        return camera->computedPosition() - target;
    }

    eRef<eScene> scene;
    eRef<eGameCamera> view;
    eFollowCameraCtrl* camera = nullptr;
    eRef<eBinoculars> glasses;
};

// Entering: "beginSubjectiveView" at once, the rider hidden and the binoculars opened only past the
// toggle time. Leaving: the binoculars close below 20, the rider reappears below 3 facing where the
// view looked (unless it looked straight down), "endSubjectiveView" and the normal view at 0.
TEST_F(FollowView, SubjectiveViewOpensTheBinocularsAndLeavesAtTwentyThreeAndZero) {
    eFollowCameraCtrl& c = startCamera(true);
    ASSERT_TRUE(actor->isVisible());
    wantSubjective(true);
    steps(15);
    EXPECT_FLOAT_EQ(c.subjectiveProgress(), 15.0f);
    EXPECT_EQ(heard("beginSubjectiveView"), 1);
    EXPECT_FALSE(c.isOwnerHidden());
    EXPECT_FALSE(glasses->overlay()->isEnabled());
    step();
    EXPECT_TRUE(c.isOwnerHidden());
    EXPECT_FALSE(actor->isVisible());
    EXPECT_TRUE(glasses->overlay()->isEnabled());
    EXPECT_GT(glasses->overlay()->animation()->getRate(), 0.0f);
    steps(30);
    EXPECT_FLOAT_EQ(c.subjectiveProgress(), 30.0f);
    EXPECT_FLOAT_EQ(c.thirdPersonFactor(), 0.0f);
    EXPECT_TRUE(c.isSubjectiveView());

    c.forceSubjectiveView = false;
    float closedAt = -1.0f;
    float shownAt = -1.0f;
    while (c.subjectiveProgress() > 0.0f) {
        step();
        if (closedAt < 0.0f && !c.isOverlayOpen()) {
            closedAt = c.subjectiveProgress();
            EXPECT_LT(glasses->overlay()->animation()->getRate(), 0.0f) << "closing plays backwards";
        }
        if (shownAt < 0.0f && !c.isOwnerHidden())
            shownAt = c.subjectiveProgress();
        if (c.subjectiveProgress() > 0.0f) {
            EXPECT_EQ(heard("endSubjectiveView"), 0);
        }
    }
    EXPECT_FLOAT_EQ(closedAt, 19.0f);
    EXPECT_FLOAT_EQ(shownAt, 2.0f);
    EXPECT_EQ(heard("endSubjectiveView"), 1);
    EXPECT_TRUE(actor->isVisible());
    EXPECT_FALSE(glasses->overlay()->isEnabled()) << "removed at 0";
    EXPECT_FALSE(c.isSubjectiveView());
    EXPECT_FLOAT_EQ(c.currentFov(), 75.0f);
}

// Back out of the view the rider faces along the last view, unless that looked straight down.
TEST_F(FollowView, TheRiderFacesWhereTheSubjectiveViewLooked) {
    eFollowCameraCtrl& c = startCamera();
    struct Case {
        ePoint3 view;
        float backHeading;
    };
    for (const Case& k : {Case{ePoint3(1, 0, 0), -PI / 2.0f}, Case{ePoint3(0, 0, -1), PI}}) {
        actor->setSRP(eSRP(1.0f, eQuat::fromAxisAngle(ePoint3(0, 0, 1), PI), ePoint3(0, 0, 0)));
        actor->updateWorldSRP();
        wantSubjective(true);
        frame(30);
        ASSERT_TRUE(c.isOwnerHidden());
        c.forceSubjectiveView = false;
        for (int i = 0; i < 28; ++i) {
            c.stepSubjectiveView(1.0f, false);
            view->lookAlong(k.view);
        }
        ASSERT_FALSE(c.isOwnerHidden());
        eQuat rotation;
        ePoint3 back = c.getTargetRotation(rotation).rotate(ePoint3(0, 1, 0));
        EXPECT_LT(angleBetween(headingOf(back), k.backHeading), 1e-3f) << k.view.x;
        frame(3);
    }
}

// A request shorter than the toggle time neither hides the rider nor opens the binoculars; one the
// camera no longer updates (a scene camera took over the view) still leaves through the fit.
TEST_F(FollowView, ShortRequestsAndAnUnupdatedCameraLeaveCleanly) {
    eFollowCameraCtrl& c = startCamera(true);
    wantSubjective(true);
    frame(10);
    c.forceSubjectiveView = false;
    frame(12);
    EXPECT_EQ(c.subjectiveProgress(), 0.0f);
    EXPECT_EQ(heard("beginSubjectiveView"), 1);
    EXPECT_EQ(heard("endSubjectiveView"), 1);
    EXPECT_TRUE(actor->isVisible());
    EXPECT_FALSE(glasses->overlay()->isEnabled());

    c.forceSubjectiveView = true;
    frame(30);
    ASSERT_TRUE(c.isOwnerHidden());
    eRef<eCamera> placed(new eCamera(eString("placed")));
    placed->setCameraCtrl(new PlaceAt(ePoint3(600, 600, 300)));
    placed->setLookAtHero(true);
    view->cutTo(placed.get(), 0);
    // The cut's reset leaves the view at once.
    EXPECT_EQ(c.subjectiveProgress(), 0.0f);
    EXPECT_EQ(heard("endSubjectiveView"), 2);
    EXPECT_FALSE(c.isOwnerHidden());

    // Frozen, the camera is no longer updated: the fit alone takes it back out.
    view->cutTo(nullptr, 0);
    frame(30);
    ASSERT_TRUE(c.isOwnerHidden());
    c.isFrozen = true;
    frame(31);
    EXPECT_EQ(c.subjectiveProgress(), 0.0f);
    EXPECT_FALSE(c.isOwnerHidden());
    EXPECT_EQ(heard("endSubjectiveView"), 3);
}

// Fully subjective, the right stick zooms half a degree per update, never beyond 5..75.
TEST_F(FollowView, SubjectiveZoomStaysWithinFiveAndSeventyFive) {
    eFollowCameraCtrl& c = startCamera();
    c.initialSubjectiveViewFov = 40.0f;
    wantSubjective(true);
    frame(30);
    ASSERT_EQ(c.thirdPersonFactor(), 0.0f);
    EXPECT_FLOAT_EQ(c.subjectiveFov(), 40.0f);
    struct Case {
        float rightY;
        int frames;
        float fov;
    };
    for (const Case& k : {Case{-1.0f, 200, 5.0f}, Case{1.0f, 300, 75.0f}}) {
        getPad(0)->current.rightY = k.rightY;
        frame(k.frames);
        EXPECT_NEAR(c.subjectiveFov(), k.fov, 1e-3f) << k.rightY << " " << k.frames;
        EXPECT_NEAR(c.currentFov(), k.fov, 1e-3f);
        EXPECT_NEAR(view->getFov(), k.fov, 1e-2f);
    }
    getPad(0)->current.rightY = 0.0f;
    // On the way out the view eases from the zoomed one back to the normal field.
    c.forceSubjectiveView = false;
    frame(15);
    EXPECT_GT(c.currentFov(), 75.0f - 1e-3f);
}

// In the subjective view the stick turns the heading slower as the view narrows: by
// sin(fov / 2) / sin(37.5 degrees), so the same push over a 20-degree view turns 0.285 as far.
TEST_F(FollowView, SubjectiveSteeringScalesWithTheFieldOfView) {
    eFollowCameraCtrl& c = startCamera();
    c.useCollision = false;
    float turned[2] = {};
    const float fovs[2] = {75.0f, 20.0f};
    for (int run = 0; run < 2; ++run) {
        c.initialSubjectiveViewFov = fovs[run];
        wantSubjective(true);
        frame(40);
        ASSERT_EQ(c.thirdPersonFactor(), 0.0f);
        float before = headingOf(offset());
        getPad(0)->current.leftX = 1.0f;
        frame(10);
        turned[run] = std::fabs(std::remainder(headingOf(offset()) - before, 2.0f * PI));
        getPad(0)->current.leftX = 0.0f;
        frame(300);
        c.forceSubjectiveView = false;
        frame(40);
        ASSERT_FALSE(c.isSubjectiveView());
    }
    ASSERT_GT(turned[0], 0.05f);
    EXPECT_NEAR(turned[1] / turned[0], std::sin(10.0f * PI / 180.0f) / std::sin(37.5f * PI / 180.0f), 1e-3f);
}

// A second target in range turns the camera to look past the rider at it: at once with a yaw step
// of 1, by at most pi x step a frame otherwise; one inactive, too near or too far does nothing.
TEST_F(FollowView, SecondTargetsFrameTheRiderAndTheTarget) {
    eFollowCameraCtrl& c = startCamera();
    c.useCollision = false;
    eRef<Actor> other(new Actor);
    other->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(800, 0, 0)));
    other->updateWorldSRP();
    eRef<eSecondCameraTarget> target(new eSecondCameraTarget);
    target->begin(other, nullptr);
    eRefMsg announce(eString("set2ndTarget"), target.get());
    announce.addRef();
    eGameCamera::meta(view.get(), &announce);
    ASSERT_EQ(view->getSecondTargets().size(), 1u);

    struct Case {
        bool active;
        float yawStep;
        float maxRange;
        float turned; // toward the target's side, after one frame
    };
    const Case cases[] = {
        {true, 1.0f, 1024.0f, PI / 2.0f},
        {true, 0.01f, 1024.0f, 0.01f * PI},
        {false, 1.0f, 1024.0f, 0.0f},
        {true, 1.0f, 700.0f, 0.0f},
    };
    for (const Case& k : cases) {
        target->active = false;
        view->cutTo(nullptr, 0);
        frame();
        float before = headingOf(offset());
        ASSERT_LT(angleBetween(before, 0.0f), 1e-3f);
        target->active = k.active;
        target->yawStep.set(k.yawStep);
        target->maxRange = k.maxRange;
        frame();
        EXPECT_NEAR(angleBetween(headingOf(offset()), before), k.turned, 1e-3f)
            << k.active << " " << k.yawStep << " " << k.maxRange;
        EXPECT_EQ(c.isSecondTargetLocked(), k.turned > 0.0f);
        if (k.turned > 0.0f) {
            EXPECT_LT(headingOf(offset()), 0.0f) << "the camera swings to the side away from the target";
        }
    }

    // While a second target holds the heading the subjective view is not entered.
    target->active = true;
    target->maxRange = 1024.0f;
    wantSubjective(true);
    frame(5);
    EXPECT_EQ(c.subjectiveProgress(), 0.0f);
}

// A net player's own view, the only game drawn on this machine.
class NetPlayer : public eMPGameLink {
public:
    int netIndex() const override { return 0; }
    int observerCount() const override { return 1; }
    eObserver* observer(int player) const override { return player == 0 ? view : nullptr; }
    eObserver* view = nullptr;
};

// In a net game with "forceSubjectiveView" the rider's own update turns it to face where its
// player's view looks; outside a net game, or without the setting, it is left alone.
TEST_F(FollowView, InANetGameTheRiderFacesAlongItsPlayersView) {
    eFollowCameraCtrl& c = startCamera();
    actor->setName(eString("$rider"));
    NetPlayer net;
    net.view = view.get();
    view->lookAlong(ePoint3(1, 0, 0));
    struct Case {
        bool netGame;
        bool force;
        float backHeading;
    };
    for (const Case& k : {Case{false, true, 0.0f}, Case{true, false, 0.0f}, Case{true, true, -PI / 2.0f}}) {
        actor->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0, 0, 0)));
        actor->updateWorldSRP();
        setMPGameLink(k.netGame ? &net : nullptr);
        c.forceSubjectiveView = k.force;
        c.update(actor->animation());
        eQuat rotation;
        ePoint3 back = c.getTargetRotation(rotation).rotate(ePoint3(0, 1, 0));
        EXPECT_LT(angleBetween(headingOf(back), k.backHeading), 1e-3f) << k.netGame << k.force;
    }
    setMPGameLink(nullptr);
}

// The test camera's heading filter brings the camera round behind a turned rider, and its spring
// settles at the distance of the free place.
TEST_F(FollowView, TestCameraFollowsTheRidersTurnAndSettlesItsDistance) {
    eFollowCameraCtrl& c = startCamera();
    c.testCamera = true;
    c.useCollision = false;
    view->cutTo(nullptr, 0);
    EXPECT_FLOAT_EQ(c.testSpringDistance(), 350.0f);
    actor->setSRP(eSRP(1.0f, eQuat::fromAxisAngle(ePoint3(0, 0, 1), PI / 2.0f), ePoint3(0, 0, 0)));
    actor->updateWorldSRP();
    frame(400);
    EXPECT_LT(angleBetween(headingOf(offset()), PI / 2.0f), 0.05f);
    // The free place lies at R 280 and H 180 from the target point, seen from 170 above the rider.
    float expected = std::hypot(280.0f, 180.0f - 170.0f);
    EXPECT_NEAR(c.testSpringDistance(), expected, 1.0f);
    // It looks at the rider's head from there.
    EXPECT_GT(view->getForward().z, -0.2f);
}

// A follow camera whose gadget ends while the view blends away from it, or that is destroyed, is
// released from the game camera: the view goes on from the entries left.
TEST_F(FollowView, AFollowCameraThatGoesMidBlendIsReleased) {
    for (bool destroy : {false, true}) {
        eFollowCameraCtrl& c = startCamera();
        eRef<eCamera> placed(new eCamera(eString("placed")));
        placed->setCameraCtrl(new PlaceAt(ePoint3(500, 0, 300)));
        placed->setLookAtHero(true);
        view->blendTo(placed.get(), 0);
        frame(10);
        ASSERT_EQ(view->ringCount(), 2);
        ASSERT_EQ(view->entry(0).controller, &c);
        if (destroy) {
            int slot = Actor::indexOfGadget(actor, &c);
            begun.clear();
            actor->setGadget(slot, nullptr);
        } else {
            c.end(actor, script);
            begun.clear();
            EXPECT_EQ(c.gameCamera(), nullptr);
        }
        ASSERT_EQ(view->ringCount(), 1) << destroy;
        EXPECT_EQ(view->entry(0).camera, placed.get());
        EXPECT_EQ(view->entry(0).target, nullptr);
        EXPECT_EQ(view->gameController(), nullptr);
        frame(60);
        EXPECT_EQ(view->getPosition(), ePoint3(500, 0, 300));
        // Fresh rider and camera for the next round.
        actor = nullptr;
        meshes.clear();
        script = new Script(eString("rider"));
        view->resetCamera();
    }
}

// A corridor 400 wide with walls 300 high: its north leg runs up to a corner at y 2000, its east leg
// goes off east. A zone at the corner hints the view round to the side of a point near the outer
// corner, 190 from the rider and as high as asked, while the rider walks up to the corner and
// stands. Wherever the hint swings the view, the eye the game camera shows stays where the
// collision left the follow camera's eye, give or take the view filter: between the walls, farther
// from them than the near plane, even when it looks down steeply from the walls' height.
TEST_F(FollowView, AZoneHintSwingingTheViewRoundACornerKeepsTheEyeInTheCorridor) {
    auto wall = [&](float x0, float y0, float x1, float y1) {
        // Both faces, so that the collision meets a wall from either side.
        addTriangles({{x0, y0, 0}, {x1, y1, 0}, {x1, y1, 300}, {x0, y0, 0}, {x1, y1, 300}, {x0, y0, 300}});
    };
    const float nearPlane = 10.0f;
    for (float height : {300.0f, 250.0f}) {
        SCOPED_TRACE(height);
        addFloor(0.0f, -200.0f, 2600.0f, -200.0f, 2200.0f);
        wall(-200, -200, -200, 2200);
        wall(-200, 2200, 2600, 2200);
        wall(200, -200, 200, 1800);
        wall(200, 1800, 2600, 1800);
        wall(-200, -200, 200, -200);
        int slot = declare<eFollowCameraCtrl>("camera");
        // The rider faces -y at heading 0: turned round it walks north with the camera behind.
        start(ePoint3(0, 1400, 0), {slot});
        actor->setSRP(eSRP(1.0f, eQuat::fromAxisAngle(ePoint3(0, 0, 1), PI), ePoint3(0, 1400, 0)));
        actor->updateWorldSRP();
        camera = static_cast<eFollowCameraCtrl*>(actor->gadget(slot));
        camera->setGameCamera(view.get());
        view->requestController(camera, true, false);
        frame();

        eRef<eTransform> corner(new eTransform(eString("corner")));
        corner->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0, 2000, 0)));
        eRef<eTransform> zone(new eTransform(eString("cornerZone")));
        corner->attachChild(zone.get(), -1);
        eRef<eCameraZonePacket> hint(new eCameraZonePacket);
        hint->pointMode = 1;
        hint->optimalDistance = 190.0f;
        hint->optimalHeight = height;
        hint->point = ePoint3(-100, 100, 250);
        eAction enter(view.get(), eString("enterCameraZone"), hint.get(), 0.0f, false);
        enter.execute(zone.get(), zone.get());

        float westmost = 0.0f;
        for (int i = 0; i < 60; ++i) {
            moveActor(ePoint3(0, std::fmin(1400.0f + 12.0f * float(i), 2000.0f), 0));
            frame();
            const ePoint3 eye = view->getPosition();
            SCOPED_TRACE(i);
            EXPECT_GT(eye.x, -200.0f + nearPlane);
            EXPECT_LT(eye.y, 2200.0f - nearPlane);
            EXPECT_LT(eye.x, 200.0f - nearPlane);
            westmost = std::fmin(westmost, eye.x);
        }
        EXPECT_LT(westmost, -120.0f) << "the hint never swung the view round to the west";

        // Fresh rider, camera and level for the next height.
        for (auto it = begun.rbegin(); it != begun.rend(); ++it)
            (*it)->end(actor, script);
        begun.clear();
        actor = nullptr;
        meshes.clear();
        script = new Script(eString("rider"));
        view->resetCamera();
    }
}

} // namespace
