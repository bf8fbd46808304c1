/*
 * Checks how an observer turns angles, directions and projection settings into view vectors,
 * culling planes and a projection, and how a camera hands its view to the observer that the
 * application shows. Tests set an observer up, run setupView against a recording draw context,
 * then read back the recorded text, the planes or the moved position. Archive tests write one
 * observer or camera at a chosen version and read it into another. The camera tests share
 * process-wide state, the observer lookup, the screen aspect and theAppObserver, which has to be
 * put back before the next test runs.
 */
#include "engine/scene/core/camera_ctrl.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/nodes/camera.h"
#include "engine/scene/nodes/recording_draw.h"
#include "lang/msg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Absolute tolerance, wide enough for expected values written to four decimals, such as 0.7071 for
// the sine of 45 degrees.
constexpr float EPS = 1e-3f;

void expectNear(const ePoint3& actual, const ePoint3& expected, float eps = EPS) {
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

// Planes are in view space, with the eye at the origin looking down -z, and a point p is on the
// inner side when normal·p + d >= 0. The distance gets a looser tolerance than the normal because
// it runs up to 1000 here, where float error is larger.
void expectPlane(const ePlane& plane, float x, float y, float z, float d) {
    EXPECT_NEAR(plane.normal.x, x, EPS);
    EXPECT_NEAR(plane.normal.y, y, EPS);
    EXPECT_NEAR(plane.normal.z, z, EPS);
    EXPECT_NEAR(plane.d, d, 1e-2f);
}

// A controller that writes down what it is asked and may take messages.
class LoggingCtrl : public eCameraCtrl {
public:
    // Step and time are cut to whole numbers so that the log text compares exactly: 2.0f and 9.0f
    // give "evaluate Observer 2 9".
    void evaluate(eObserver* observer, float step, float time) override {
        log.push_back("evaluate " + std::string(observer->getName().c_str()) + " " +
                      std::to_string(int(step)) + " " + std::to_string(int(time)));
    }
    void notify(std::int32_t value) override { log.push_back("notify " + std::to_string(value)); }
    void reset(eObserver*) override {}
    // Returns 7 for the one message named in answered, a value that can't be mistaken for the -1
    // of an unhandled message. Messages are not logged, so log holds evaluate and notify calls
    // alone.
    int handleMsg(eMsg* msg) override { return msg->name() == answered.c_str() ? 7 : -1; }

    std::vector<std::string> log;
    std::string answered;
};

class ObserverTest : public SceneTest {};

// The observer's own form written at a version and read into target, as the observer file is.
void roundTrip(eObserver* source, eObserver* target, int version, bool stateOnly, int newest) {
    // Writer and reader must agree on stateOnly, so one argument feeds both. The bytes are copied
    // into a vector declared before the reading archive, which keeps them alive until reading is
    // done.
    Archive out;
    out.beginWrite(version, stateOnly);
    source->serialize(out);
    out.endWrite();
    std::vector<std::uint8_t> bytes(out.data(), out.data() + out.size());
    Archive in;
    in.openRead(bytes.data(), int(bytes.size()));
    in.beginRead(6, newest, stateOnly);
    target->serialize(in);
    in.endRead();
}

// Pins the defaults that later tests lean on, such as the field of view of 75 and the near
// distance of 32. Right is forward cross up: (0,1,0) x (0,0,1) = (1,0,0).
TEST_F(ObserverTest, StartsAsAPerspectiveViewAlongY) {
    eRef<eObserver> observer(new eObserver());
    EXPECT_EQ(observer->getName(), "Observer");
    EXPECT_FALSE(observer->isOrtho());
    EXPECT_EQ(observer->getFov(), 75.0f);
    EXPECT_EQ(observer->getNear(), 32.0f);
    EXPECT_EQ(observer->getFar(), 220000.0f);
    EXPECT_EQ(observer->getOrthoLeft(), -200.0f);
    EXPECT_EQ(observer->getOrthoTop(), 200.0f);
    EXPECT_TRUE(observer->hasFlags(eNode::NO_VFC | eNode::DRAW_PASS_3 | eNode::VISIBLE));
    EXPECT_FALSE(observer->getLookAtMode());
    expectNear(observer->getForward(), ePoint3(0, 1, 0));
    expectNear(observer->getUp(), ePoint3(0, 0, 1));
    expectNear(observer->getRight(), ePoint3(1, 0, 0));
}

// The table follows forward = (sin h cos p, cos h cos p, -sin p) and up = (sin h sin p, cos h sin
// p, cos p). Positive pitch therefore looks down, and heading turns from +y towards +x. Pitch 45
// with heading 90 gives forward (0.7071, 0, -0.7071).
TEST_F(ObserverTest, AnglesTurnTheThreeVectors) {
    struct Case {
        float pitch, heading;
        ePoint3 forward, up;
    } cases[] = {
        {0, 0, ePoint3(0, 1, 0), ePoint3(0, 0, 1)},
        {90, 0, ePoint3(0, 0, -1), ePoint3(0, 1, 0)},
        {-90, 0, ePoint3(0, 0, 1), ePoint3(0, -1, 0)},
        {0, 90, ePoint3(1, 0, 0), ePoint3(0, 0, 1)},
        {0, 180, ePoint3(0, -1, 0), ePoint3(0, 0, 1)},
        {45, 90, ePoint3(0.7071f, 0, -0.7071f), ePoint3(0.7071f, 0, 0.7071f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pitch) + ", " + std::to_string(c.heading));
        eRef<eObserver> observer(new eObserver());
        observer->setViewAngles(c.pitch, c.heading);
        expectNear(observer->getForward(), c.forward);
        expectNear(observer->getUp(), c.up);
        // Derived from the expected vectors, not from the observer's own, so an error in forward
        // or up can't hide one in right.
        expectNear(observer->getRight(), c.forward.cross(c.up));
    }
}

// Pitch stops at 89 degrees either way: 80 + 20 = 100 becomes 89. Heading loses whole turns but
// keeps the sign of the sum, as fmod does: 350 + 20 = 370 becomes 10, -350 - 20 = -370 becomes
// -10, and 10 - 30 stays at -20 instead of becoming 340.
TEST_F(ObserverTest, RotateByHoldsPitchAndWrapsHeadingWithTheSignOfTheSum) {
    struct Case {
        float pitch, heading, dPitch, dHeading, expectedPitch, expectedHeading;
    } cases[] = {
        {80, 0, 20, 0, 89, 0},   {-80, 0, -20, 0, -89, 0},  {0, 350, 0, 20, 0, 10},
        {0, 10, 0, -30, 0, -20}, {0, -350, 0, -20, 0, -10},
    };
    for (const Case& c : cases) {
        eRef<eObserver> observer(new eObserver());
        observer->setViewAngles(c.pitch, c.heading);
        observer->rotateBy(c.dPitch, c.dHeading);
        EXPECT_FLOAT_EQ(observer->getPitch(), c.expectedPitch);
        EXPECT_FLOAT_EQ(observer->getHeading(), c.expectedHeading);
    }
}

// The angles come from the direction alone, but getForward returns the vector with its length, so
// callers can't count on a unit vector after setViewDir.
TEST_F(ObserverTest, SetViewDirKeepsTheVectorAsGivenAndIgnoresZero) {
    eRef<eObserver> observer(new eObserver());
    observer->setViewDir(ePoint3(0, 0, -5));
    EXPECT_NEAR(observer->getPitch(), 90.0f, EPS);
    EXPECT_NEAR(observer->getHeading(), 0.0f, EPS);
    EXPECT_EQ(observer->getForward(), ePoint3(0, 0, -5));

    observer->setViewDir(ePoint3(3, 0, 0));
    EXPECT_NEAR(observer->getPitch(), 0.0f, EPS);
    EXPECT_NEAR(observer->getHeading(), 90.0f, EPS);

    // A zero vector has no direction, so both the angles and the stored forward stay as the
    // previous call left them.
    observer->setViewDir(ePoint3(0, 0, 0));
    EXPECT_NEAR(observer->getHeading(), 90.0f, EPS);
    EXPECT_EQ(observer->getForward(), ePoint3(3, 0, 0));
}

// The two projections keep separate settings: setOrtho leaves the field of view at 75, and setFov
// switches back to perspective without touching the orthographic bounds.
TEST_F(ObserverTest, FovAndOrthoSwitchTheProjection) {
    eRef<eObserver> observer(new eObserver());
    observer->setOrtho(-1, 2, -3, 4);
    EXPECT_TRUE(observer->isOrtho());
    EXPECT_EQ(observer->getFov(), 75.0f);
    observer->setFov(50);
    EXPECT_FALSE(observer->isOrtho());
    EXPECT_EQ(observer->getOrthoRight(), 2.0f);
    EXPECT_EQ(observer->getOrthoBottom(), -3.0f);
}

// The look-at point lies 1024 units ahead of the eye: -100 + 1024 = 924. The side planes have
// distance 0 although the eye is at y = -100, because they pass through the view-space origin.
TEST_F(ObserverTest, PerspectiveViewLoadsProjectionLookAtAndPlanes) {
    eRef<eObserver> observer(new eObserver());
    observer->setFov(90);
    observer->setNearFar(10, 1000);
    observer->setPosition(ePoint3(0, -100, 0));
    eRecordingDraw context;
    context.setViewport(480, 480);
    observer->setupView(&context);
    EXPECT_EQ(context.text(), "perspective 90 degrees, aspect 1, 10..1000\n"
                              "look from (0,-100,0) to (0,924,0)\n");
    expectPlane(observer->getPlane(eObserver::BOTTOM), 0, 0.7071f, -0.7071f, 0);
    expectPlane(observer->getPlane(eObserver::TOP), 0, -0.7071f, -0.7071f, 0);
    expectPlane(observer->getPlane(eObserver::LEFT), 0.7071f, 0, -0.7071f, 0);
    expectPlane(observer->getPlane(eObserver::RIGHT), -0.7071f, 0, -0.7071f, 0);
    // Near is the half-space -z - 10 >= 0, that is z <= -10, and far is z + 1000 >= 0; their
    // normals face each other.
    expectPlane(observer->getPlane(eObserver::NEAR), 0, 0, -1, -10);
    expectPlane(observer->getPlane(eObserver::FAR), 0, 0, 1, 1000);
    // The guard band reaches 1500 pixels from the centre of a 480-pixel view: tan = 1500 / 240.
    float g = std::atan(1500.0f / 240.0f);
    // 1500 / 240 = 6.25 gives an angle of about 80.9 degrees, so the bottom normal is near (0,
    // 0.158, -0.987), far wider than the 45 degrees of the view itself.
    expectPlane(observer->getPlane(eObserver::GUARD_BOTTOM), 0, std::cos(g), -std::sin(g), 0);
    expectPlane(observer->getPlane(eObserver::GUARD_RIGHT), -std::cos(g), 0, -std::sin(g), 0);

    // The split-screen shape widens the projection and the side planes alike.
    context.setViewport(480, 480, 2.0f);
    // Without this, entries()[0] would still be the projection recorded by the first setupView.
    context.clear();
    observer->setupView(&context);
    EXPECT_EQ(context.entries()[0], "perspective 90 degrees, aspect 2, 10..1000");
    // The half-width tangent is the shape 2 times tan 45 = 2, an angle of about 63.4 degrees,
    // which makes the left normal about (0.447, 0, -0.894).
    float hh = std::atan(2.0f);
    expectPlane(observer->getPlane(eObserver::LEFT), std::cos(hh), 0, -std::sin(hh), 0);
}

TEST_F(ObserverTest, OrthographicViewIsShapedByTopAlone) {
    eRef<eObserver> observer(new eObserver());
    observer->setOrtho(-7, 9, -11, 100);
    observer->setNearFar(1, 500);
    eRecordingDraw context;
    context.setViewport(800, 400, 1.5f);
    observer->setupView(&context);
    // The projection takes the split-screen shape, the planes only the viewport's aspect.
    EXPECT_EQ(context.entries()[0], "orthographic x -300..300, y -100..100, 1..500");
    expectPlane(observer->getPlane(eObserver::BOTTOM), 0, 1, 0, 100);
    expectPlane(observer->getPlane(eObserver::TOP), 0, -1, 0, 100);
    expectPlane(observer->getPlane(eObserver::LEFT), 1, 0, 0, 200);
    expectPlane(observer->getPlane(eObserver::RIGHT), -1, 0, 0, 200);
    // The guard band is again 1500 pixels from the centre, scaled to world units: 100 * 1500 / 200
    // and 200 * 1500 / 400 both come to 750.
    expectPlane(observer->getPlane(eObserver::GUARD_TOP), 0, -1, 0, 100 * 1500 / 200.0f);
    expectPlane(observer->getPlane(eObserver::GUARD_LEFT), 1, 0, 0, 200 * 1500 / 400.0f);
}

// testSphere is given nothing but the sphere, so setupView must have run on the same context
// first, after the field of view and the near and far distances were set.
TEST_F(ObserverTest, ViewPlanesClassifyBoundsWithTheCullCodes) {
    eRef<eObserver> observer(new eObserver());
    observer->setFov(90);
    observer->setNearFar(10, 1000);
    eRecordingDraw context;
    context.setViewport(480, 480);
    observer->setupView(&context);
    // The view looks along +y from the origin; spheres in world space through the view matrix.
    struct Case {
        ePoint3 centre;
        // A negative radius is reported as outside even where the centre is well within the view.
        float radius;
        int code;
    } cases[] = {
        {ePoint3(0, 500, 0), 10, eSceneDraw::INSIDE},
        {ePoint3(0, -500, 0), 10, eSceneDraw::OUTSIDE},
        {ePoint3(0, 2000, 0), 10, eSceneDraw::OUTSIDE},
        {ePoint3(0, 5, 0), 1, eSceneDraw::OUTSIDE},
        {ePoint3(600, 500, 0), 50, eSceneDraw::OUTSIDE},
        {ePoint3(500, 500, 0), 20, eSceneDraw::CROSSING},
        {ePoint3(0, 1000, 0), 10, eSceneDraw::CROSSING},
        {ePoint3(0, 500, 0), 600, eSceneDraw::CROSSING_GUARD},
        {ePoint3(0, 500, 0), -1, eSceneDraw::OUTSIDE},
    };
    // With side planes at 45 degrees, the centre (600, 500, 0) is 70.7 beyond the right plane,
    // more than its radius of 50, so it is outside. The centre (500, 500, 0) lies on that plane
    // and crosses it. At (0, 500, 0) the guard planes are about 494 away, so a radius of 600
    // reaches past them too.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.centre.x) + "," + std::to_string(c.centre.y));
        EXPECT_EQ(context.testSphere(eSphere(c.centre, c.radius)), c.code);
    }
}

// The eye is 100 from the origin, and setupView moves it to the origin minus forward times that
// distance: forward (1,0,0) puts it at (-100,0,0). The first case already looks through the origin
// and stays put.
TEST_F(ObserverTest, LookAtModeKeepsTheDistanceAndLooksThroughThePoint) {
    struct Case {
        ePoint3 forward;
        ePoint3 expected;
    } cases[] = {
        {ePoint3(0, 1, 0), ePoint3(0, -100, 0)},
        {ePoint3(1, 0, 0), ePoint3(-100, 0, 0)},
    };
    for (const Case& c : cases) {
        eRef<eObserver> observer(new eObserver());
        observer->setPosition(ePoint3(0, -100, 0));
        observer->setViewDir(c.forward);
        observer->setLookAtMode(true);
        eRecordingDraw context;
        observer->setupView(&context);
        expectNear(observer->getPosition(), c.expected);
    }
}

// The flags tell whether a stored rotation may be reused. The getters fill the cache and set the
// flag; setViewAngles makes both rotations stale.
TEST_F(ObserverTest, FacingRotationsAreCachedUntilTheAnglesChange) {
    eRef<eObserver> observer(new eObserver());
    observer->setViewAngles(0, 90);
    EXPECT_FALSE(observer->hasFlags(eObserver::UPRIGHT_FACING_VALID | eObserver::FULL_FACING_VALID));
    eQuat upright = observer->getUprightFacingRotation();
    eQuat full = observer->getFullFacingRotation();
    EXPECT_TRUE(observer->hasFlags(eObserver::UPRIGHT_FACING_VALID));
    EXPECT_TRUE(observer->hasFlags(eObserver::FULL_FACING_VALID));
    // An upright billboard turns about z only.
    expectNear(upright.rotate(ePoint3(0, 0, 1)), ePoint3(0, 0, 1));
    // A change under the cache is not seen until the angles are set again.
    eSRP srp = observer->getLocalSRP();
    // Replacing the rotation through setSRP leaves the cache alone, so the full rotation for
    // heading 90 still comes back even though the observer now holds the identity.
    srp.rotation = eQuat::identity();
    observer->setSRP(srp);
    EXPECT_EQ(observer->getFullFacingRotation(), full);
    observer->setViewAngles(0, 0);
    EXPECT_NE(observer->getUprightFacingRotation(), upright);
}

TEST_F(ObserverTest, ArchiveRoundTripsAndOlderVersionsHoldLess) {
    eRef<eObserver> source(new eObserver(ePoint3(1, 2, 3), 20, 30));
    source->setOrtho(-1, 2, -3, 4);
    source->setNearFar(5, 6);
    source->setLookAtMode(true);

    for (int version : {177, 20}) {
        SCOPED_TRACE(version);
        // Version 177 is run as a full archive and version 20 as state only, so both forms are
        // covered.
        bool stateOnly = version == 20;
        eRef<eObserver> target(new eObserver());
        roundTrip(source, target, version, stateOnly, 177);
        EXPECT_TRUE(target->isOrtho());
        EXPECT_EQ(target->getOrthoBottom(), -3.0f);
        EXPECT_EQ(target->getPosition(), ePoint3(1, 2, 3));
        EXPECT_EQ(target->getForward(), source->getForward());
        EXPECT_EQ(target->getHeading(), 30.0f);
        EXPECT_TRUE(target->getLookAtMode());
        // Near and far are not taken from the archive.
        EXPECT_EQ(target->getNear(), 32.0f);
    }
}

// The target starts with look-at mode on, so version 18 must actively turn it off, while 23 reads
// the source's true. The target's controller survives both reads.
TEST_F(ObserverTest, OldArchivesLeaveOutLookAtAndController) {
    eRef<LoggingCtrl> ctrl(new LoggingCtrl);
    for (int version : {18, 23}) {
        SCOPED_TRACE(version);
        eRef<eObserver> source(new eObserver());
        source->setLookAtMode(true);
        eRef<eObserver> target(new eObserver());
        target->setLookAtMode(true);
        target->setCameraCtrl(ctrl);
        roundTrip(source, target, version, true, 177);
        EXPECT_EQ(target->getLookAtMode(), version >= 19);
        EXPECT_EQ(target->getCameraCtrl(), ctrl.get());
    }
}

// Setting a null controller is ignored; removeCameraCtrl is the way to drop one.
TEST_F(ObserverTest, UpdateRunsTheControllerAndClearsTheCaches) {
    eRef<LoggingCtrl> ctrl(new LoggingCtrl);
    eRef<eObserver> observer(new eObserver());
    observer->setCameraCtrl(ctrl);
    observer->setCameraCtrl(nullptr);
    EXPECT_EQ(observer->getCameraCtrl(), ctrl.get());
    // Called for its side effect: it sets the flag that updateFrame is then expected to clear.
    observer->getFullFacingRotation();
    eAnimate animation;
    observer->updateFrame(&animation, 2.0f, 9.0f, nullptr, false);
    EXPECT_FALSE(observer->hasFlags(eObserver::FULL_FACING_VALID));
    // While the animation is frozen the controller isn't evaluated, so the log ends up with one
    // entry after two updates.
    animation.setFrozen(true);
    observer->updateFrame(&animation, 2.0f, 9.0f, nullptr, false);
    EXPECT_EQ(ctrl->log, std::vector<std::string>{"evaluate Observer 2 9"});
    observer->removeCameraCtrl();
    EXPECT_EQ(observer->getCameraCtrl(), nullptr);
}

class CameraTest : public SceneTest {
protected:
    // The lookup and the screen aspect outlive the fixture, so they go back to no lookup and 4:3
    // here.
    void TearDown() override {
        setObserverLookup(nullptr);
        setCameraScreenAspect(4.0f / 3.0f);
        SceneTest::TearDown();
    }
};

// The horizontal field of view is 75 degrees, and the vertical is 2 atan(tan 37.5 * 3/4) = 59.84.
// A wider screen changes nothing until setConstrainFovX, after which 9/16 replaces 3/4 and gives
// 46.69.
TEST_F(CameraTest, VerticalFieldOfViewFromTheHorizontal) {
    eRef<eCamera> camera(new eCamera());
    EXPECT_NEAR(camera->getFovY() * 57.29578f, 59.84f, 0.01f);
    setCameraScreenAspect(16.0f / 9.0f);
    EXPECT_NEAR(camera->getFovY() * 57.29578f, 59.84f, 0.01f);
    camera->setConstrainFovX();
    EXPECT_NEAR(camera->getFovY() * 57.29578f, 46.69f, 0.01f);
}

// At namespace scope so that the lookup lambdas can reach it without a capture. It owns a
// reference, so each test that sets it clears it at its end.
eRef<eObserver> theAppObserver;

TEST_F(CameraTest, CutsGoToTheApplicationsObserverWhichTakesTheCamerasView) {
    eRef<eCamera> camera(new eCamera(eString("cam")));
    eRef<eTransform> target(new eTransform(eString("target")));
    eSRP srp = eSRP::identity();
    srp.position = ePoint3(10, 0, 0);
    camera->setSRP(srp);
    // The target is 50 units along +y from the camera, which is why the observer should end up
    // looking along (0,1,0).
    srp.position = ePoint3(10, 50, 0);
    target->setSRP(srp);
    target->updateWorldSRP();

    // Without an application observer the camera's own handler takes the plain message: no cut.
    eRef<eObserver> observer(new eObserver());
    EXPECT_EQ(camera->sendMsg(camera, "cut_to_camera"), -1);
    EXPECT_EQ(camera->getFov(), 75.0f);

    theAppObserver = observer;
    setObserverLookup([] { return theAppObserver.get(); });
    // Giving the camera a target also switches off looking at the hero.
    EXPECT_EQ(camera->sendMsg(camera, "setTarget", target), 1);
    EXPECT_FALSE(camera->isLookAtHero());
    camera->sendMsg(camera, "cut_to_camera");
    EXPECT_NEAR(observer->getFov(), 59.84f, 0.01f);
    EXPECT_EQ(observer->getPosition(), ePoint3(10, 0, 0));
    expectNear(observer->getForward(), ePoint3(0, 1, 0));

    // Something other than a camera is ignored.
    observer->sendMsg(observer, "cut_to_camera", target);
    EXPECT_EQ(observer->getPosition(), ePoint3(10, 0, 0));

    // A controller that answers keeps the message from the observer.
    eRef<LoggingCtrl> ctrl(new LoggingCtrl);
    ctrl->answered = "cut_to_camera";
    camera->setCameraCtrl(ctrl);
    // A cut that got through would now set the observer to about 21.7 degrees, so the unchanged
    // 59.84 below proves that the controller kept the message.
    camera->setFovX(0.5f);
    EXPECT_EQ(camera->sendMsg(camera, "cut_to_camera"), 7);
    EXPECT_NEAR(observer->getFov(), 59.84f, 0.01f);
    camera->ctrlNotify(3);
    EXPECT_EQ(ctrl->log, std::vector<std::string>{"notify 3"});
    theAppObserver = nullptr;
}

// A camera that is the observer itself (as a game camera is) keeps the cuts and blends a zone sends
// it: the cut takes the named camera's view, and nothing comes back to it again.
TEST_F(CameraTest, ACameraThatIsTheObserverTakesItsCutsAndBlendsItself) {
    eRef<eCamera> placed(new eCamera(eString("placed")));
    eSRP srp = eSRP::identity();
    srp.position = ePoint3(0, -40, 5);
    placed->setSRP(srp);
    theAppObserver = new eCamera(eString("view"));
    setObserverLookup([] { return theAppObserver.get(); });
    // A plain pointer adds no reference, which the count of 1 checked below depends on.
    eObserver* view = theAppObserver.get();
    for (const char* name : {"blend_to_camera", "blend_to_camera_bidir_search", "cut_to_camera_fwd_search",
                             "blend_to_game_camera", "cut_to_game_camera"})
        EXPECT_EQ(view->sendMsg(view, name, placed), -1) << name;
    // theAppObserver holds the one reference; the five messages have left none behind.
    EXPECT_EQ(view->refCount(), 1);
    view->sendMsg(view, "cut_to_camera", placed);
    EXPECT_EQ(view->getPosition(), ePoint3(0, -40, 5));
    theAppObserver = nullptr;
}

// Version 144 brings the horizontal field of view back as 1.3089969 radians, which is 75 degrees,
// while the second camera parameter and the look-at-hero setting are still read.
TEST_F(CameraTest, ArchiveBefore145ResetsTheValueControllerAndTheFieldOfView) {
    eRef<eCamera> source(new eCamera());
    source->setFovX(0.5f);
    source->setCameraParam2(7);
    source->setLookAtHero(false);
    for (int version : {177, 144}) {
        SCOPED_TRACE(version);
        eRef<eRefCounter> back = readArchive(archiveBytes(source, version));
        // The type is checked before the static_cast, and back keeps the object alive while the
        // plain pointer is used.
        ASSERT_TRUE(back && back->isKindOf(&eCamera::typeInfo));
        auto* camera = static_cast<eCamera*>(back.get());
        EXPECT_EQ(camera->getFovX(), version >= 145 ? 0.5f : 1.3089969f);
        EXPECT_EQ(camera->getCameraParams()[1], 7.0f);
        EXPECT_FALSE(camera->isLookAtHero());
    }
}

} // namespace
