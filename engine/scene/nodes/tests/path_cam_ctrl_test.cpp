/*
 * Drives a camera controller that moves the observer along a spline so as to keep a wanted
 * distance from a master point. The fixture lays out a path on which the parameter and the x
 * coordinate correspond directly, so the tests can state expected positions as simple numbers. A
 * reset searches for a starting parameter, an eval moves it by a limited amount and then places
 * the observer, and place alone only turns the parameter into a position. Further tests cover a
 * camera without a path, the debug text and a camera read back from an archive.
 */
#include "engine/anim/srp_combine_ctrl.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/nodes/bezier_spline_node.h"
#include "engine/scene/nodes/camera.h"
#include "engine/scene/nodes/path_cam_ctrl.h"
#include "platform/debug_keys.h"
#include "testing/archive_bytes.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Stands in for whatever the camera follows; a test moves it by writing the point before the next
// eval.
struct Master : eILookAtTarget {
    ePoint3 point;
    ePoint3 getLookAtPoint() override { return point; }
};

// A camera on a straight path from (0, 0, 0) to (1000, 0, 0), parameter u at (1000 u, 0, 0).
class PathCamTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        path = new eBezierSplineNode(eString("path"));
        auto* spline = new eSpline3D;
        // The handles are absolute positions, a third of the way between the knots. That spacing
        // makes the cubic linear, so u 0.3 lies at exactly x 300; other handles would break the
        // numbers expected below.
        spline->addKnot(ePoint3(0, 0, 0), ePoint3(-1000.0f / 3, 0, 0), ePoint3(1000.0f / 3, 0, 0), eString());
        spline->addKnot(ePoint3(1000, 0, 0), ePoint3(2000.0f / 3, 0, 0), ePoint3(4000.0f / 3, 0, 0),
                        eString());
        path->splines().pushRef(spline);
        camera = new eCamera(eString("cam"));
        // The controller under test is given only the camera, so it has to find the spline through
        // the path constraint in the camera's own transform controller.
        camera->setSRPCtrl(new eSRPCombineCtrl(nullptr, nullptr, new ePathConstrainCtrl(path, nullptr)));
        ctrl = new ePathCamCtrl(camera);
        observer = new eObserver();
        ctrl->setMaster(&master);
    }

    eRef<eBezierSplineNode> path;
    eRef<eCamera> camera;
    eRef<ePathCamCtrl> ctrl;
    eRef<eObserver> observer;
    Master master;
};

TEST_F(PathCamTest, FollowsTheMasterAtTheOptimalDistanceNoFasterThanThePathSpeed) {
    ASSERT_EQ(ctrl->spline(), path.get());
    // Reset with search mode 0: the spline start.
    master.point = ePoint3(500, 300, 0);
    // Starts away from the spline's beginning, so that the 0 expected below can only come from the
    // reset.
    ctrl->pathPos = 0.7f;
    ctrl->reset(observer);
    EXPECT_EQ(ctrl->pathPos, 0.0f);
    EXPECT_NEAR(observer->getPosition().x, 0.0f, 1e-3f);

    // The view starts at u 0.3, x 300, so a master at x 900 is 600 ahead along the path and
    // nothing moves. At x 1500 it is 1200 ahead and the view goes forward; at x 600 it is only 300
    // ahead and the view backs off. A speed of 30 covers 30 / 1000 = 0.03 in a second, hence about
    // 0.33, while a speed of 200 hits the scan limit near 0.4 first.
    struct Case {
        const char* what;
        float masterX, start, speed, low, high;
    } cases[] = {
        {"standing at the optimal distance", 900.0f, 0.3f, 200.0f, 0.3f, 0.3f},
        {"a speed of 0 holds the view", 1500.0f, 0.3f, 0.0f, 0.3f, 0.3f},
        // A second of travel at 200 per second would be 0.2; a scan covers at most 100 steps.
        {"too far: forward by at most the scan", 1500.0f, 0.3f, 200.0f, 0.39f, 0.4001f},
        {"too far, slow: forward by the speed", 1500.0f, 0.3f, 30.0f, 0.325f, 0.336f},
        {"too near: backward", 600.0f, 0.3f, 200.0f, 0.2f, 0.21f},
    };
    for (const Case& c : cases) {
        // The fourth camera parameter is the path speed in units per second.
        camera->setCameraParam4(c.speed);
        master.point = ePoint3(c.masterX, 300, 0);
        ctrl->pathPos = c.start;
        ctrl->eval(observer, 1.0f);
        EXPECT_GE(ctrl->pathPos, c.low - 1e-5f) << c.what;
        EXPECT_LE(ctrl->pathPos, c.high + 1e-5f) << c.what;
        // The observer must have been placed at the new parameter, not at the one the eval started
        // from.
        EXPECT_NEAR(observer->getPosition().x, ctrl->pathPos * 1000.0f, 0.01f) << c.what;
    }
}

TEST_F(PathCamTest, StopsAtTheEndUnlessAllowedPastItAndSignalsTheEnd) {
    ctrl->allowPastEnd = false;
    master.point = ePoint3(5000, 0, 0);
    OutputCapture out(1);
    // One eval advances by no more than a scan's length, about 0.1 of this path, so reaching the
    // end takes repeated calls.
    for (int i = 0; i < 40; ++i)
        ctrl->eval(observer, 1.0f);
    out.finish();
    EXPECT_LE(ctrl->pathPos, 1.0f);
    // The view may come to rest a little short of 1, and that still has to count as the end.
    EXPECT_GT(ctrl->pathPos, 0.99f);
    EXPECT_TRUE(ctrl->isAtEnd());
    // The flag only controls whether the end is reported; the position on the path stays the same.
    ctrl->signalEnd = false;
    EXPECT_FALSE(ctrl->isAtEnd());
    ctrl->signalEnd = true;
    ctrl->allowPastEnd = true;
    ctrl->eval(observer, 1.0f);
    EXPECT_GT(ctrl->pathPos, 1.0f);
}

TEST_F(PathCamTest, PlaceModesShiftSidewaysAndHoldAHeight) {
    master.point = ePoint3(900, 250, 40);
    ctrl->pathPos = 0.3f;
    // The master is 250 to the side, beyond this limit, so the shifting modes stop at y 100.
    ctrl->sideMoveMin = -100.0f;
    struct Case {
        int placeMode;
        ePoint3 expected;
    } cases[] = {
        {0, ePoint3(300, 0, 0)},
        {1, ePoint3(300, 0, 40 + 80 + 180)},
        // Shifted towards the master, clamped at 100, at the master's height.
        {2, ePoint3(300, 100, 300)},
        {3, ePoint3(300, 100, 0)},
        {4, ePoint3(300, 100, 300)},
    };
    for (const Case& c : cases) {
        ctrl->placeMode = c.placeMode;
        // Calling place directly skips the search, so the parameter stays 0.3 and x is 300 in each
        // mode.
        ctrl->place(observer);
        EXPECT_NEAR(observer->getPosition().x, c.expected.x, 0.01f) << c.placeMode;
        EXPECT_NEAR(observer->getPosition().y, c.expected.y, 0.01f) << c.placeMode;
        EXPECT_NEAR(observer->getPosition().z, c.expected.z, 0.01f) << c.placeMode;
    }
}

TEST_F(PathCamTest, TheFirstSearchFindsTheSolutionTheModeAsksFor) {
    // The second camera parameter is the distance to be kept.
    camera->setCameraParam2(300.0f);
    master.point = ePoint3(500, 0, 0);
    // |500 - 1000 u| = 300 at u = 0.2 and u = 0.8; the nearest search prefers the one by the view.
    struct Case {
        int mode;
        float expected;
    } cases[] = {{2, 0.2f}, {1, 0.8f}};
    for (const Case& c : cases) {
        // The reset moves the observer, so the view is put back before each case. From x 900 the
        // solution at x 800 is 100 away and the one at x 200 is 700 away, which is why the nearest
        // search gives 0.8.
        observer->setPosition(ePoint3(900, 0, 0));
        ctrl->reset(observer, c.mode);
        EXPECT_NEAR(ctrl->pathPos, c.expected, 1e-3f) << c.mode;
    }
    // No point of the path is more than 500 from the master, so a distance of 5000 has no solution
    // and the search falls back to 0 with a warning.
    camera->setCameraParam2(5000.0f);
    OutputCapture out(1);
    ctrl->reset(observer, 3);
    EXPECT_EQ(ctrl->pathPos, 0.0f);
    EXPECT_NE(
        out.finish().find("WARNING: ePathCameraCtrl::findFirstOptimal(): no solution, using time = 0.\n"),
        std::string::npos);
}

TEST_F(PathCamTest, WithoutASplineShowsTheCameraLookingAtItsTargetAndUnsupportedUseIsFatal) {
    eRef<eCamera> plain(new eCamera(eString("plain")));
    plain->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(10, 20, 30)));
    eRef<eTransform> target(new eTransform(eString("target")));
    // The target is 100 along y from the camera, so the forward vector has to be the y axis.
    target->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(10, 120, 30)));
    plain->setCameraTarget(target);
    eRef<ePathCamCtrl> still(new ePathCamCtrl(plain));
    EXPECT_EQ(still->spline(), nullptr);
    still->evaluate(observer, 1.0f, 0.0f);
    EXPECT_EQ(observer->getPosition(), ePoint3(10, 20, 30));
    EXPECT_NEAR(observer->getForward().y, 1.0f, 1e-5f);
    EXPECT_FALSE(still->isAtEnd());

    EXPECT_EQ(fatalMessage([&] { ctrl->notify(1); }), "< NOT implemented!!! >");
    // A controller with a path cannot work without a master, whereas the one without a path above
    // was evaluated with none set.
    ctrl->setMaster(nullptr);
    EXPECT_EQ(fatalMessage([&] { ctrl->eval(observer, 1.0f); }), "< NOT implemented!!! >");
    const int live = ePathCamCtrl::liveCount();
    {
        eRef<ePathCamCtrl> extra(new ePathCamCtrl(camera));
        EXPECT_EQ(ePathCamCtrl::liveCount(), live + 1);
    }
    EXPECT_EQ(ePathCamCtrl::liveCount(), live);
}

// Filled by a drawer that captures nothing, so the lines have to be kept outside the test.
std::vector<std::string> drawnTexts;

// The developer key ')' shows what the search found on the screen, and nothing while it is off.
TEST_F(PathCamTest, TheDebugKeyShowsTheDistancesAndTheParameter) {
    ePathCamCtrl::setDebugTextDrawer([](int, int, const char* text) { drawnTexts.push_back(text); });
    master.point = ePoint3(300, 500, 0);
    ctrl->eval(observer, 1.0f / 30.0f);
    EXPECT_TRUE(drawnTexts.empty());
    setDebugKeyCount(')', 1);
    ctrl->eval(observer, 1.0f / 30.0f);
    // The key and the drawer are put back before the assertions, since a failed ASSERT leaves the
    // test at once and would skip the clean-up.
    clearDebugKeyCount(')');
    ePathCamCtrl::setDebugTextDrawer(nullptr);
    ASSERT_EQ(drawnTexts.size(), 3u);
    EXPECT_EQ(drawnTexts[0], "ePathCamCtrl::eval(): _masterCma: 'cam'");
    // Only the start of the line is compared, because the digits that follow depend on the search.
    EXPECT_EQ(drawnTexts[1].rfind("optDist:    600.00000000, actDist: ", 0), 0u) << drawnTexts[1];
    EXPECT_NE(drawnTexts[1].find(", actPathPos: "), std::string::npos) << drawnTexts[1];
    EXPECT_EQ(drawnTexts[2].rfind("curTime[actPos]/post: ", 0), 0u) << drawnTexts[2];
    EXPECT_NE(drawnTexts[2].find(" actDist/post-optDist: "), std::string::npos) << drawnTexts[2];
}

// A placed camera read from a level rides its path: it comes with a path controller on the spline
// its animation names, and one without a path keeps its own place as the rest.
TEST_F(PathCamTest, ACameraReadFromAnArchiveRidesThePathItsAnimationNames) {
    eRef<eGroup> level(new eGroup);
    level->attachChild(path);
    level->attachChild(camera);
    eRef<eCamera> still(new eCamera(eString("still")));
    still->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(5, 6, 7)));
    level->attachChild(still);
    eRef<eGroup> read = roundTrip(level.get(), 177);
    ASSERT_EQ(read->childCount(), 3);
    auto* onPath = static_cast<eCamera*>(read->child(1));
    auto* placed = static_cast<eCamera*>(read->child(2));
    for (eCamera* loaded : {onPath, placed})
        ASSERT_TRUE(loaded->getCameraCtrl() && loaded->getCameraCtrl()->isKindOf(&ePathCamCtrl::typeInfo));
    auto* riding = static_cast<ePathCamCtrl*>(onPath->getCameraCtrl());
    EXPECT_EQ(riding->camera(), onPath);
    // The spline has to be the path node that was read with the level, not the one the original
    // camera uses.
    EXPECT_EQ(static_cast<eNode*>(riding->spline()), read->child(0));
    auto* resting = static_cast<ePathCamCtrl*>(placed->getCameraCtrl());
    EXPECT_EQ(resting->spline(), nullptr);
    EXPECT_EQ(resting->restPosition, ePoint3(5, 6, 7));
}

} // namespace
