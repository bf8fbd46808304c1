/*
 * Tests a node that holds Bezier splines: points and tangents in local and world space, names of
 * knots passed, stepping by distance, the search for a parameter, bounds, a path controller,
 * archives and debug drawing. The fixture gives each test a fresh path of two 30-unit legs under a
 * parent transform, with knots a, b and c at parameters 0, 0.5 and 1, so a parameter t on the
 * first leg lies at x = 60t. Warnings are checked by capturing standard output.
 */
#include "engine/anim/leaf_ctrl.h"
#include "engine/anim/multi_ctrl.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/bezier_spline_node.h"
#include "engine/scene/nodes/recording_draw.h"
#include "testing/leaks_ignored.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr float PI = 3.14159265f;

void expectPoint(const ePoint3& got, const ePoint3& expected, float tolerance, const std::string& what) {
    EXPECT_NEAR(got.x, expected.x, tolerance) << what;
    EXPECT_NEAR(got.y, expected.y, tolerance) << what;
    EXPECT_NEAR(got.z, expected.z, tolerance) << what;
}

// Knots on a line, each handle a third of the way to its neighbour, so the parameter runs
// evenly along each segment.
eSpline3D* through(std::initializer_list<ePoint3> points, std::initializer_list<const char*> names) {
    auto* spline = new eSpline3D;
    const ePoint3* p = points.begin();
    const int n = int(points.size());
    for (int i = 0; i < n; ++i) {
        // An end knot lacks a neighbour on one side, so the other neighbour is mirrored: for knots
        // at x = 0 and 30 the missing one is taken at -30 and the handle lands at -10. This reads
        // p[i + 1] for the first knot, so at least two points are needed.
        const ePoint3 before = i > 0 ? p[i - 1] : p[i] - (p[i + 1] - p[i]);
        const ePoint3 after = i + 1 < n ? p[i + 1] : p[i] + (p[i] - p[i - 1]);
        // Names are indexed alongside the points without a check, so there must be at least as
        // many names as points, empty ones included.
        spline->addKnot(p[i], p[i] + (before - p[i]) * (1.0f / 3.0f), p[i] + (after - p[i]) * (1.0f / 3.0f),
                        eString(names.begin()[i]));
    }
    spline->computeLength();
    return spline;
}

class SplineNode : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        parent = new eTransform(eString("parent"));
        node = new eBezierSplineNode(eString("path"), parent);
        node->splines().pushRef(
            through({ePoint3(0, 0, 0), ePoint3(30, 0, 0), ePoint3(30, 30, 0)}, {"a", "b", "c"}));
    }

    eRef<eTransform> parent;
    // Does not own the node: the reference taken by the parent passed to its constructor keeps it
    // alive, so it stays valid while the fixture holds parent.
    eBezierSplineNode* node = nullptr;
};

TEST_F(SplineNode, WorldQueriesGoThroughTheParentTransform) {
    EXPECT_TRUE(node->hasFlags(eBezierSplineNode::SPLINE_NODE_FLAG));
    parent->setWorldSRP(eSRP(2.0f, eQuat::fromAxisAngle(ePoint3(0, 0, 1), PI / 2), ePoint3(100, 0, 0)));
    const eSRP& world = parent->getWorldSRP();
    expectPoint(node->getLocalPoint(0.25f), ePoint3(15, 0, 0), 1e-4f, "local");
    expectPoint(node->getWorldPoint(0.25f), world.transformPoint(ePoint3(15, 0, 0)), 1e-4f, "world");
    // Only the parent's rotation is applied to the tangent: it stays 30 long although the parent
    // scales by 2.
    expectPoint(node->getWorldTangent(0.25f), world.rotation.rotate(ePoint3(30, 0, 0)), 1e-4f,
                "world tangent");
}

TEST_F(SplineNode, NavigationNamesTheKnotPassed) {
    // Both ends of a step count: 0.0 to 0.1 names a, which sits at 0, and 0.6 to 1.0 names c.
    // Steps to a lower parameter are expected to answer c here, and only the one from 0.9 to 0.2
    // also prints the warning.
    struct Case {
        float previous, current;
        const char* name;
        bool warns;
    } cases[] = {
        {0.2f, 0.3f, "", false},  {0.4f, 0.6f, "b", false}, {0.0f, 0.1f, "a", false},
        {0.6f, 1.0f, "c", false}, {0.9f, 0.8f, "c", false}, {0.9f, 0.2f, "c", true},
    };
    for (const Case& c : cases) {
        eString name;
        const std::string out = stdoutOf([&] { name = node->getNaviPoint(c.previous, c.current); });
        EXPECT_STREQ(name.c_str(), c.name) << c.previous << " to " << c.current;
        EXPECT_EQ(out.find("getNaviPoint() nie działa") != std::string::npos, c.warns) << out;
    }
}

TEST_F(SplineNode, IntegrateStepsADistanceAlongThePath) {
    eRef<eBezierSplineNode> loop(new eBezierSplineNode(eString("loop")));
    loop->splines().pushRef(through(
        {ePoint3(0, 0, 0), ePoint3(30, 0, 0), ePoint3(30, 30, 0), ePoint3(0, 30, 0), ePoint3(0, 0, 0)},
        {"", "", "", "", ""}));
    eRef<eBezierSplineNode> ramp(new eBezierSplineNode(eString("ramp")));
    ramp->splines().pushRef(through({ePoint3(0, 0, 0), ePoint3(30, 0, 40)}, {"", ""}));
    // Distance is the straight line from the start point, not the length along the path. On the
    // loop, 0.99 is 0.96 into the last of four legs, at (0, 1.2, 0), so a step of 4.8 ends on the
    // first leg at x = sqrt(4.8² - 1.2²), about 4.65. The ramp rises 40 over 30, so 15 in the
    // plane ends at z = 20, which is 25 away in space.
    struct Case {
        const char* what;
        eBezierSplineNode* path;
        float t, distance;
        bool horizontal;
        ePoint3 point;
    } cases[] = {
        {"forward", node, 0.0f, 10.0f, false, ePoint3(10, 0, 0)},
        {"backward", node, 0.5f, -12.0f, false, ePoint3(18, 0, 0)},
        {"around the corner, measured straight", node, 0.5f, 5.0f, false, ePoint3(30, 5, 0)},
        {"a closed path wraps past its end", loop, 0.99f, 4.8f, false,
         ePoint3(std::sqrt(4.8f * 4.8f - 1.2f * 1.2f), 0, 0)},
        {"in the plane only", ramp, 0.0f, 15.0f, true, ePoint3(15, 0, 20)},
    };
    for (const Case& c : cases) {
        ePoint3 point(-1, -1, -1);
        const float t = c.path->integrate(c.t, c.distance, point, 0.001f, c.horizontal);
        expectPoint(point, c.point, 0.01f, c.what);
        // The returned parameter and the point written out must describe the same place, so the
        // parameter is evaluated again.
        expectPoint(c.path->getLocalPoint(t), point, 1e-4f, c.what);
    }
    // No point of the path is farther than 30 from its corner at 0.5, so a distance of 1000 cannot
    // be met: the search has to stop by itself, report it and leave the output point as it was.
    ePoint3 untouched(-1, -1, -1);
    std::string out = stdoutOf([&] { node->integrate(0.5f, 1000.0f, untouched, 0.001f, false); });
    EXPECT_NE(out.find("DEADLOCK... lo/hi out of range"), std::string::npos) << out;
    expectPoint(untouched, ePoint3(-1, -1, -1), 0.0f, "no point on failure");
    // Ordered comparisons with NaN are false, so a search that ends only when the distance comes
    // within tolerance would run forever on this input.
    out = stdoutOf(
        [&] { node->integrate(0.5f, std::numeric_limits<float>::quiet_NaN(), untouched, 0.001f, false); });
    EXPECT_NE(out.find("DEADLOCK"), std::string::npos) << "a distance that is not a number ends: " << out;
}

TEST_F(SplineNode, FindParameterBisectsInWorldSpace) {
    auto* line = new eBezierSplineNode(eString("line"), parent);
    line->splines().pushRef(through({ePoint3(0, 0, 0), ePoint3(40, 0, 0), ePoint3(80, 0, 0)}, {"", "", ""}));
    parent->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0, 0, 10)));
    // The line is 80 long in two equal segments, so x = 20 stands at 20 / 80 = 0.25 and x = 60 at
    // 0.75. The query points carry the parent's z offset of 10 because they are given in world
    // space.
    EXPECT_NEAR(line->findParameter(ePoint3(20, 0, 10), 0.01f, false), 0.25f, 0.01f);
    EXPECT_NEAR(line->findParameter(ePoint3(60, 0, 10), 0.01f, false), 0.75f, 0.01f);
    // Along the tangent, a point off to the side counts where it stands along the path.
    EXPECT_NEAR(line->findParameter(ePoint3(20, -50, 10), 0.01f, true), 0.25f, 0.01f);
    // Points that are not numbers end the search.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float t = line->findParameter(ePoint3(nan, nan, nan), 0.01f, false);
    // Both comparisons are false for NaN, so this also rejects a result that is not a number.
    EXPECT_TRUE(t >= 0.0f && t <= 1.0f);
}

TEST_F(SplineNode, ANodeWithoutSplinesWarnsOnceAndAnswersItsOrigin) {
    eRef<eBezierSplineNode> empty(new eBezierSplineNode(eString("bare")));
    const std::string out = stdoutOf([&] {
        expectPoint(empty->getLocalPoint(0.5f), ePoint3(0, 0, 0), 0.0f, "origin");
        expectPoint(empty->getWorldTangent(0.5f), ePoint3(0, 0, 0), 0.0f, "no tangent");
        EXPECT_TRUE(empty->getNaviPoint(0.0f, 0.5f).isEmpty());
        empty->computeBound();
    });
    EXPECT_TRUE(empty->getBound().isEmpty());
    // Once per run: a test before this one may already have had its warning.
    EXPECT_LE(std::count_if(out.begin(), out.end(), [](char c) { return c == '\n'; }), 1) << out;
}

TEST_F(SplineNode, BoundsCoverEverySplinesKnots) {
    node->splines().pushRef(through({ePoint3(-10, 0, 0), ePoint3(-10, 0, 20)}, {"", ""}));
    node->computeBound();
    // The bound is the sphere around the joint box of both splines. The second spline supplies x =
    // -10 and z = 20, the first x = 30 and y = 30, so leaving either out would change centre and
    // radius.
    const eSphere expected = eSphere::fromBox(eBox3(ePoint3(-10, 0, 0), ePoint3(30, 30, 20)));
    expectPoint(node->getBound().centre, expected.centre, 1e-4f, "centre");
    EXPECT_NEAR(node->getBound().radius, expected.radius, 1e-4f);
}

TEST_F(SplineNode, APathControllerPlacesItsObjectAtThePercent) {
    auto* percent = new eFloatLeafCtrl;
    percent->addKey(eFloatKey{0.0f, 0.25f, 0.0f, 0.0f});
    percent->addKey(eFloatKey{10.0f, 1.0f, 0.0f, 0.0f});
    eRef<ePathConstrainCtrl> ctrl(new ePathConstrainCtrl(node, percent));
    EXPECT_TRUE(ctrl->isAnimated());
    EXPECT_EQ(ctrl->getPath(), node);
    // The controller's key values are path parameters: 0.25 is halfway along the first leg, and
    // 1.0 is the last knot.
    expectPoint(ctrl->evaluate(0.0f), ePoint3(15, 0, 0), 1e-3f, "a quarter");
    expectPoint(ctrl->evaluate(10.0f), ePoint3(30, 30, 0), 1e-3f, "the end");

    std::ostringstream dump;
    ctrl->dump(dump, 2);
    std::ostringstream expected;
    // The count of 2 is made up of the parent's reference and the controller's.
    expected << "  [ePathConstrainCtrl]: path: \"path\" " << static_cast<const void*>(node) << " / rc: 2\n";
    EXPECT_EQ(dump.str(), expected.str());

    eRef<ePathConstrainCtrl> nan(
        new ePathConstrainCtrl(node, new eFloatLeafCtrl(std::numeric_limits<float>::quiet_NaN())));
    std::string out =
        stdoutOf([&] { expectPoint(nan->evaluate(0.0f), ePoint3(0, 0, 0), 0.0f, "the start"); });
    // The second evaluation appends to the same text, so the comparison below holds only if the
    // warning is printed the first time and not again.
    out += stdoutOf([&] { nan->evaluate(1.0f); });
    EXPECT_EQ(out, "WARNING: ONCE: percentVal is NAN = nan\n");
}

// The spline node and its spline, shared by two controllers, read back once each.
TEST_F(SplineNode, ArchivesShareTheNodeAndItsSplines) {
    // What is read back hangs off a parent group and the scene its boxes name, which no scene
    // teardown releases here.
    [[maybe_unused]] LeaksIgnored leaks;
    // The same spline is listed twice, so the archive has to keep one object under two references;
    // the pointer comparison further down would fail if it came back as two copies.
    node->splines().pushRef(node->splines()[0]);
    eRef<eCtrl<float>> half(new eFloatLeafCtrl(0.5f));
    eRef<ePoint3MultiCtrl> both(new ePoint3MultiCtrl);
    both->addChild(new ePathConstrainCtrl(node, half));
    both->addChild(new ePathConstrainCtrl(node, new eFloatLeafCtrl(1.0f)));
    eRef<ePoint3MultiCtrl> back = roundTrip(both.get(), 177);
    ASSERT_TRUE(back);
    auto* first = static_cast<ePathConstrainCtrl*>(back->child(0));
    auto* second = static_cast<ePathConstrainCtrl*>(back->child(1));
    ASSERT_TRUE(first->getPath());
    EXPECT_EQ(first->getPath(), second->getPath());
    EXPECT_EQ(first->getPath()->splines()[0], first->getPath()->splines()[1]);
    EXPECT_EQ(first->getPath()->getName(), eString("path"));
    expectPoint(first->evaluate(0.0f), ePoint3(30, 0, 0), 1e-4f, "read back");
    expectPoint(second->evaluate(0.0f), ePoint3(30, 30, 0), 1e-4f, "read back");
}

} // namespace

namespace {

// The drawn line's points besides what the recording context writes down.
class LineRecorder : public eRecordingDraw {
public:
    void drawPrimitives(ePrimitive kind, const ePoint3* positions, int count, const ePoint4& color) override {
        // Each call replaces the list, so it holds the points of the last primitive alone, while
        // the text of the base class collects every call.
        points.assign(positions, positions + count);
        eRecordingDraw::drawPrimitives(kind, positions, count, color);
    }
    std::vector<ePoint3> points;
};

// Only with the current scene's spline bit: a line strip of seven points a segment, then each
// named knot's number, name and sphere; unnamed knots get neither.
TEST_F(SplineNode, DebugDrawingFollowsTheScenesSplineBit) {
    eRef<eScene> scene(new eScene);
    eScene::setCurrent(scene);
    // This fourth knot has an empty name, so it lengthens the drawn line but must add no label or
    // sphere.
    node->splines()[0]->addKnot(ePoint3(30, 60, 0), ePoint3(30, 50, 0), ePoint3(30, 70, 0), eString());
    LineRecorder off;
    node->draw(off);
    EXPECT_EQ(off.text(), "");

    scene->debugDrawFlags = eScene::SPLINE_DEBUG_DRAW;
    LineRecorder on;
    node->draw(on);
    const std::string text = on.text();
    EXPECT_NE(text.find("line strip of 22 vertices"), std::string::npos) << text;
    // Three segments of seven points plus the closing knot give 3 * 7 + 1 = 22. Index 7 therefore
    // starts the second segment, exactly on knot b. The assertion stops the test before the
    // indexing below could run past a shorter list.
    ASSERT_EQ(on.points.size(), 22u);
    expectPoint(on.points[7], ePoint3(30, 0, 0), 1e-4f, "the second knot");
    expectPoint(on.points[21], ePoint3(30, 60, 0), 1e-4f, "the end");
    for (const char* part : {"text \" 1a\" at (0,0,0)", "wire sphere (0,0,0) r=8", "text \" 2b\" at (30,0,0)",
                             "text \" 3c\" at (30,30,0)", "wire sphere (30,30,0) r=8"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    EXPECT_EQ(text.find("(30,60,0)"), std::string::npos) << text;
    // The current scene is shared state, so it is cleared to keep later tests from finding this
    // one.
    eScene::setCurrent(nullptr);
}

} // namespace
