#include "engine/anim/spline_search.h"
#include "engine/anim/tests/anim_test_support.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

class SplineSearch : public AnimClassesTest {};

// Straight segments through the points, handles a third of the way along each, so the point moves
// evenly with the segment's parameter.
eSplineList polyline(std::initializer_list<ePoint3> points) {
    eRef<eSpline3D> spline(new eSpline3D);
    std::vector<ePoint3> p(points);
    for (std::size_t i = 0; i < p.size(); ++i) {
        ePoint3 before = i > 0 ? p[i] + (p[i - 1] - p[i]) / 3.0f : p[i] - (p[i + 1] - p[i]) / 3.0f;
        ePoint3 after = i + 1 < p.size() ? p[i] + (p[i + 1] - p[i]) / 3.0f : p[i] + (p[i] - p[i - 1]) / 3.0f;
        spline->addKnot(p[i], before, after, eString());
    }
    spline->computeLength();
    eSplineList list;
    list.push(spline);
    return list;
}

eSplineList line1000() {
    return polyline({{0, 0, 0}, {1000, 0, 0}});
}

// A square of side 1000 walked from the origin along +x and back to it.
eSplineList square() {
    return polyline({{0, 0, 0}, {1000, 0, 0}, {1000, 1000, 0}, {0, 1000, 0}, {0, 0, 0}});
}

// The parameters a search evaluates, in order.
std::vector<float> evaluated;
float recordingResidual(float t, const eSplineResidualData& data, const eSpline3D& spline) {
    evaluated.push_back(t);
    return normalPlaneResidual(t, data, spline);
}

TEST_F(SplineSearch, ClosestPointMarchesThenHalvesTheBracket) {
    eSplineList line = line1000();
    evaluated.clear();
    float t = 0.0f;
    findSplineParameter(t, line, {{500, 300, 0}, 0.0f}, recordingResidual, 0.001f, false, 0);
    EXPECT_NEAR(line[0]->getPoint(t).x, 500.0f, 0.001f);
    ASSERT_GE(evaluated.size(), 5u);
    // The residual 500 over a length of about 1000 asks for 0.5, capped at 0.2.
    const float marched[] = {0.0f, 0.2f, 0.4f, 0.6f, 0.5f};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(evaluated[i], marched[i], 1e-5f) << "evaluation " << i;
}

TEST_F(SplineSearch, AShortSplineMarchesInTenths) {
    eSplineList shortLine = polyline({{0, 0, 0}, {30, 0, 0}});
    evaluated.clear();
    float t = 0.0f;
    findSplineParameter(t, shortLine, {{29, 5, 0}, 0.0f}, recordingResidual, 0.001f, false, 0);
    EXPECT_NEAR(shortLine[0]->getPoint(t).x, 29.0f, 0.001f);
    for (int i = 1; i <= 10; ++i)
        EXPECT_NEAR(evaluated[i], 0.1f * float(i), 1e-5f) << "step " << i;
}

TEST_F(SplineSearch, WrapsAcrossTheStartOfAClosedSpline) {
    eSplineList loop = square();
    ASSERT_TRUE(loop[0]->isClosed());
    float t = 0.95f;
    closestSplineParameter(t, loop, {5, -200, 0}, 0.001f, true, 0);
    EXPECT_LT(t, 0.01f);
    EXPECT_NEAR(loop[0]->getPoint(t).x, 5.0f, 0.001f);
}

TEST_F(SplineSearch, WithoutWrapTheSearchStopsAtTheEnds) {
    eSplineList line = line1000();
    struct Case {
        const char* what;
        float start;
        ePoint3 point;
        float expected;
    } cases[] = {
        {"beyond the end", 0.5f, {1500, 0, 0}, 1.0f},
        {"before the start", 0.0f, {-200, 0, 0}, 0.0f},
    };
    for (const Case& c : cases) {
        float t = c.start;
        closestSplineParameter(t, line, c.point, 0.001f, false, 0);
        EXPECT_EQ(t, c.expected) << c.what;
    }
}

TEST_F(SplineSearch, DistanceSearchesRunBackwardFromAPointOnTheSpline) {
    eSplineList line = line1000();
    float t = 0.5f;
    splineParameterAtDistance(t, line, line[0]->getPoint(0.5f), 300.0f, 0.001f, false, 0);
    EXPECT_NEAR(line[0]->getPoint(t).x, 200.0f, 0.01f);

    t = 0.1f;
    splineParameterAtDistance(t, line, line[0]->getPoint(0.1f), 300.0f, 0.001f, false, 0);
    EXPECT_EQ(t, 0.0f) << "the start lies closer than the distance";

    // Measured in the X-Y plane, a point 400 above the spline is as near as one on it.
    t = 0.5f;
    splineParameterAtHorizontalDistance(t, line, {500, 0, 400}, 300.0f, 0.001f, false, 0);
    EXPECT_NEAR(line[0]->getPoint(t).x, 200.0f, 0.01f);
}

TEST_F(SplineSearch, AResidualThatNeverChangesSignLeavesTheParameter) {
    eSplineList loop = square();
    float t = 0.3f;
    splineParameterAtDistance(t, loop, {500, 500, 5000}, 0.0f, 0.001f, true, 0);
    EXPECT_EQ(t, 0.3f);
}

TEST_F(SplineSearch, AdvanceMovesAlongTheTangent) {
    eSplineList line = line1000();
    float t = 0.2f;
    advanceSplineParameter(t, line, 250.0f, 0.001f, false, 0);
    EXPECT_NEAR(line[0]->getPoint(t).x, 450.0f, 0.001f);
}

TEST_F(SplineSearch, KnotPolygonGuessPicksTheSegmentWhoseChordPassesNearest) {
    // Along x, up, back along x, up again: the point lies on the third chord, and a plain search from
    // the start would stop on the first segment, whose normal plane holds it too.
    eSplineList zigzag = polyline({{0, 0, 0}, {1000, 0, 0}, {1000, 1000, 0}, {0, 1000, 0}, {0, 2000, 0}});
    float plain = 0.0f;
    closestSplineParameter(plain, zigzag, {500, 1000, 0}, 0.001f, false, 0);
    EXPECT_NEAR(plain, 0.125f, 1e-4f);

    float t = 0.0f;
    closestSplineParameterFromKnots(t, zigzag, {500, 1000, 0}, 0.001f, false, 0);
    EXPECT_NEAR(t, 0.625f, 1e-3f) << "the middle of the third segment, 2.5 / 4";

    ePoint3 point;
    float u = 0.6f;
    closestSplinePoint(u, point, {500, 1100, 0}, zigzag);
    EXPECT_NEAR(point.x, 500.0f, 0.01f);
    EXPECT_NEAR(point.y, 1000.0f, 0.01f);
}

} // namespace
