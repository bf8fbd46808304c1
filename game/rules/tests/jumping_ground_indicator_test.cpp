/*
 * Checks a row of 30 arrows that scrolls along a course toward the next obstacle. build makes the
 * arrows under the global environment, sample turns the course into evenly spaced points and notes
 * how many lie before each obstacle, and place moves the row over these points by a step in frames
 * and sets the arrows' alphas. The calls depend on each other in this order: build, sample,
 * restart, start, then place. The difficulty is a global setting that the fixture saves and
 * restores.
 */
#include "data/global_settings.h"

#include "engine/anim/spline3d.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/traverse_action2.h"
#include "engine/scene/nodes/bezier_spline_node.h"
#include "engine/scene/nodes/environment.h"
#include "game/rules/jumping_ground_indicator.h"
#include "game/rules/tests/gadget_test_support.h"

namespace {

// An indicator over a straight course of length 10000 along +x, its arrows built from a small
// group; the course state is given to each placement.
class Indicator : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        // Must exist before build, which hangs the root of the arrows under the node of this name.
        new eEnvironment(eString("global_env"), scene.get());
        auto* spline = new eSpline3D;
        // Handles at the thirds: the point at t lies 10000·t along.
        spline->addKnot(ePoint3(0.0f, 0.0f, 0.0f), ePoint3(0.0f, 0.0f, 0.0f), ePoint3(3333.3333f, 0.0f, 0.0f),
                        eString("a"));
        spline->addKnot(ePoint3(10000.0f, 0.0f, 0.0f), ePoint3(6666.6667f, 0.0f, 0.0f),
                        ePoint3(10000.0f, 0.0f, 0.0f), eString("b"));
        course = new eBezierSplineNode(eString("course"), scene.get());
        // The node's list now holds the reference that keeps the spline alive; the length is
        // computed once both knots are in.
        course->splines().push(eRef<eSpline3D>(spline));
        spline->computeLength();
        indicator = new eJumpingGroundIndicator;
        indicator->build(new eGroup(eString("arrow mesh")));
        difficulty = theGlobalSettings.difficulty;
    }
    void TearDown() override {
        theGlobalSettings.difficulty = difficulty;
        SceneFixture::TearDown();
    }
    // Started, at obstacle 0 of `obstacles`, scrolled so that arrow i stands on point i.
    void startAtWindowStart(int obstacles) {
        indicator->restart();
        indicator->start();
        // The first call puts the scroll at -30, so the row of 30 stands wholly before the window.
        // 60 frames at half a point each then bring it to 0. A failing ASSERT leaves only this
        // helper, and the calling test goes on.
        indicator->place(0.0f, 0, obstacles);
        ASSERT_EQ(indicator->scrollPosition(), -30.0f);
        indicator->place(60.0f, 0, obstacles);
        ASSERT_EQ(indicator->scrollPosition(), 0.0f);
    }
    std::vector<float> alphas() {
        std::vector<float> out;
        for (int i = 0; i < indicator->arrowCount(); ++i)
            out.push_back(indicator->arrow(i)->getAlpha());
        return out;
    }
    bool allHidden() {
        for (float alpha : alphas())
            if (alpha != 0.0f)
                return false;
        return true;
    }

    eBezierSplineNode* course = nullptr;
    eRef<eJumpingGroundIndicator> indicator;
    int difficulty = 1;
};

TEST_F(Indicator, BuildsItsArrowsInAGroupUnderTheGlobalEnvironment) {
    ASSERT_EQ(indicator->arrowCount(), 30);
    eTransform* arrow = indicator->arrow(7);
    EXPECT_EQ(std::string(arrow->getName().c_str()), "eJumpingGroundIndicator.xform[7]");
    ASSERT_EQ(arrow->childCount(), 1);
    EXPECT_EQ(std::string(arrow->child(0)->getName().c_str()), "arrow mesh");
    EXPECT_NE(arrow->child(0), indicator->arrow(8)->child(0)) << "each arrow holds its own copy";
    eGroup* root = arrow->getParent();
    EXPECT_EQ(std::string(root->getName().c_str()), "root of eJumpingGroundIndicator");
    EXPECT_EQ(std::string(root->getParent()->getName().c_str()), "global_env");
    EXPECT_EQ(indicator->instanceCount(), 30);
    EXPECT_EQ(std::string(indicator->instanceName().c_str()), "Jumping_Ground_Indicator_Arrow");
}

// Points lie 100 apart and the first is at 100, so points()[9] is at 1000. An obstacle at 0.255 of
// 10000 stands at 2550, behind 25 points, and one at 0.505 behind 50. A closing entry repeats the
// last count, so ends has one entry more than there are obstacles.
TEST_F(Indicator, SamplesTheCourseUpToEachObstacle) {
    indicator->sample(course, {0.255f, 0.505f});
    ASSERT_EQ(indicator->ends().count(), 3);
    EXPECT_EQ(indicator->ends()[0], 25);
    EXPECT_EQ(indicator->ends()[1], 50);
    EXPECT_EQ(indicator->ends()[2], 50);
    const eSRP& p = indicator->points()[9];
    EXPECT_NEAR(p.position.x, 1000.0f, 1.0f);
    EXPECT_NEAR(p.position.z, 10.0f, 1e-3f) << "offsetZ above the course";
    // The arrow's forward axis (y) points back along the course, its up axis stays up.
    const ePoint3 forward = p.rotation.rotate(ePoint3(0.0f, 1.0f, 0.0f));
    const ePoint3 up = p.rotation.rotate(ePoint3(0.0f, 0.0f, 1.0f));
    EXPECT_NEAR(forward.x, -1.0f, 1e-4f);
    EXPECT_NEAR(up.z, 1.0f, 1e-4f);

    indicator->sample(course, {});
    ASSERT_EQ(indicator->ends().count(), 1);
    EXPECT_EQ(indicator->ends()[0], 0);
    // A negative step walks away from the obstacle and would never reach it.
    indicator->dist = -100.0f;
    indicator->sample(course, {0.5f});
    EXPECT_EQ(indicator->points().count(), 0) << "a step that cannot move on ends the sampling";
}

TEST_F(Indicator, TheTailFadesInOverThreeFifthsAndTheHeadOutOverThree) {
    // The obstacle lies behind 90 points, so the window reaches well past the row and does not cut
    // it.
    indicator->sample(course, {0.905f});
    startAtWindowStart(1);
    std::vector<float> got = alphas();
    for (int i = 0; i < 30; ++i) {
        // The tail is three fifths of 30, 18 arrows, with alpha i / 18: arrow 9 has 0.5. At the
        // head alpha is (30 - i) / 3, so arrow 27 is still full, 28 has 2/3 and 29 has 1/3.
        float expected = i < 18 ? float(i) / 18.0f : (i == 28 ? 2.0f / 3.0f : (i == 29 ? 1.0f / 3.0f : 1.0f));
        EXPECT_NEAR(got[i], expected, 1e-5f) << i;
        EXPECT_EQ(indicator->arrow(i)->getLocalSRP().position, indicator->points()[i].position);
    }
}

TEST_F(Indicator, HiddenWhenStoppedAfterTheLastObstacleAndWithoutObstacles) {
    indicator->sample(course, {0.505f, 0.905f});
    startAtWindowStart(2);
    EXPECT_FALSE(allHidden());
    indicator->place(1.0f, 2, 2);
    EXPECT_TRUE(allHidden()) << "every obstacle passed";
    // The same row shows again, so hiding is decided anew in each call and not remembered.
    indicator->place(1.0f, 1, 2);
    EXPECT_FALSE(allHidden());
    indicator->stop();
    indicator->place(1.0f, 1, 2);
    EXPECT_TRUE(allHidden()) << "stopped";

    indicator->sample(course, {});
    indicator->restart();
    indicator->start();
    // 100 frames move 50 points, more than the 30 the row waits before the window, so it is not
    // hidden merely for not having arrived.
    for (int frame = 0; frame < 100; ++frame)
        indicator->place(1.0f, 0, 0);
    EXPECT_TRUE(allHidden()) << "no obstacles: nothing to point at";
}

// The window begins at the count of the obstacle just passed and ends 10 points after the next
// one: 0 to 25 + 10, then 25 to 50 + 10. The new row starts at 25 - 30 + 10 = 5, and the step of
// this call is not added to it.
TEST_F(Indicator, PassingAnObstacleMovesTheWindowOn) {
    indicator->sample(course, {0.255f, 0.505f, 0.905f});
    startAtWindowStart(3);
    EXPECT_EQ(indicator->windowStart(), 0);
    EXPECT_EQ(indicator->windowEnd(), 35);
    indicator->place(1.0f, 1, 3);
    EXPECT_EQ(indicator->windowStart(), 25);
    EXPECT_EQ(indicator->windowEnd(), 60);
    EXPECT_EQ(indicator->scrollPosition(), float(25 - 30 + 10));
}

TEST_F(Indicator, TheRowRepeatsAfterAGapSetByTheDifficulty) {
    struct Case {
        int difficulty;
        float gap;
    };
    for (Case c : {Case{0, 70.0f}, Case{1, 700.0f}, Case{2, 700.0f}}) {
        SCOPED_TRACE(c.difficulty);
        theGlobalSettings.difficulty = c.difficulty;
        indicator->sample(course, {0.255f, 0.905f});
        startAtWindowStart(2);
        // The window is [0, 35]: 35 points at half a point a frame.
        indicator->place(69.0f, 0, 2);
        EXPECT_EQ(indicator->scrollPosition(), 34.5f);
        indicator->place(1.0f, 0, 2);
        // The last half point reaches 35, the end of the window, and the row goes back to the
        // gap's length before its start. From -70 it needs 140 frames to come to 0 again, from
        // -700 it needs 1400.
        EXPECT_EQ(indicator->scrollPosition(), -c.gap);
        EXPECT_TRUE(allHidden()) << "inside the gap";
    }
}

// The indicator hands the message on to its arrows: one mesh copy under each of the 30 is counted.
TEST_F(Indicator, TraversalsReachTheArrows) {
    struct Counter : eTraverseAction2 {
        int visit(eNode* node) override {
            eTraverseAction2::visit(node);
            if (node->getName() == "arrow mesh")
                ++meshes;
            return TRAVERSE_CONTINUE;
        }
        int meshes = 0;
    } counter;
    indicator->handleMsg(&counter.message);
    EXPECT_EQ(counter.meshes, 30);
}

} // namespace
