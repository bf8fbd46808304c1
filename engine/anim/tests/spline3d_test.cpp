/*
 * Checks a spline of cubic Bezier segments running through named knots. The parameter from 0 to 1
 * is shared out evenly over the segments, and beyond either end the curve goes on straight along
 * the end tangent. Two small splines, one straight and one bent, serve for points, tangents,
 * length, bounds and the round trip through an archive; the length has to be computed by a call of
 * its own.
 */
#include "engine/anim/spline3d.h"
#include "engine/anim/tests/anim_test_support.h"

#include <gtest/gtest.h>

namespace {

class Spline3D : public AnimClassesTest {};

void expectPoint(const ePoint3& got, const ePoint3& expected, const char* what) {
    EXPECT_NEAR(got.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(got.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(got.z, expected.z, 1e-4f) << what;
}

// (0, 0, 0) to (30, 0, 0), handles a third of the way from each end.
eRef<eSpline3D> straight() {
    // Handles are positions, not offsets from their knot. With the control points evenly spaced at
    // 0, 10, 20 and 30 the curve moves steadily, x = 30 * t. The outer handles at -10 and 40
    // belong to no segment.
    eRef<eSpline3D> spline(new eSpline3D);
    spline->addKnot(ePoint3(0, 0, 0), ePoint3(-10, 0, 0), ePoint3(10, 0, 0), eString("start"));
    spline->addKnot(ePoint3(30, 0, 0), ePoint3(20, 0, 0), ePoint3(40, 0, 0), eString("end"));
    return spline;
}

// Three knots on a bend: segments of unequal length still take half the parameter each.
eRef<eSpline3D> bend() {
    eRef<eSpline3D> spline(new eSpline3D);
    spline->addKnot(ePoint3(0, 0, 0), ePoint3(0, 0, 0), ePoint3(10, 0, 0), eString("a"));
    spline->addKnot(ePoint3(10, 10, 0), ePoint3(10, 5, 0), ePoint3(10, 30, 0), eString("b"));
    spline->addKnot(ePoint3(10, 50, 0), ePoint3(10, 40, 0), ePoint3(10, 60, 0), eString());
    return spline;
}

TEST_F(Spline3D, PointsAndTangentsAlongAndBeyondTheEnds) {
    eRef<eSpline3D> line = straight(), bent = bend();
    // Tangents are taken by the segment's own parameter: three times the step from a knot to its
    // handle at an end. The middle knot answers for the second segment, 3 * (30 - 10) = 60, where
    // the first would give 3 * (10 - 5) = 15. Past the ends the tangent is added in proportion: 30
    // + 0.5 * 30 = 45.
    struct Case {
        const char* what;
        eSpline3D* spline;
        float t;
        ePoint3 point, tangent;
    } cases[] = {
        {"middle", line, 0.5f, ePoint3(15, 0, 0), ePoint3(30, 0, 0)},
        {"start", line, 0.0f, ePoint3(0, 0, 0), ePoint3(30, 0, 0)},
        {"end", line, 1.0f, ePoint3(30, 0, 0), ePoint3(30, 0, 0)},
        {"back before the start", line, -0.5f, ePoint3(-15, 0, 0), ePoint3(30, 0, 0)},
        {"on past the end", line, 1.5f, ePoint3(45, 0, 0), ePoint3(30, 0, 0)},
        {"the middle knot", bent, 0.5f, ePoint3(10, 10, 0), ePoint3(0, 60, 0)},
        // P0/8 + 3 P1/8 + 3 P2/8 + P3/8 of the first segment.
        {"the middle of the first segment", bent, 0.25f, ePoint3(8.75f, 3.125f, 0), ePoint3(7.5f, 11.25f, 0)},
        {"the end of the second segment", bent, 1.0f, ePoint3(10, 50, 0), ePoint3(0, 30, 0)},
    };
    for (const Case& c : cases) {
        expectPoint(c.spline->getPoint(c.t), c.point, c.what);
        expectPoint(c.spline->getTangent(c.t), c.tangent, c.what);
    }
}

TEST_F(Spline3D, LengthBoundsAndClosure) {
    eRef<eSpline3D> line = straight();
    line->computeLength();
    // 30 * 0.9999 = 29.997, and the tolerance is tight enough to tell this from the full 30.
    EXPECT_NEAR(line->length(), 29.997f, 1e-3f) << "9,999 chords, the last one left out";
    const eBox3 box = bend()->getBounds();
    expectPoint(box.minimum, ePoint3(0, 0, 0), "the handles are left out");
    // The last knot's out handle reaches y = 60, so a maximum of 50 shows that the box is built
    // from the knots.
    expectPoint(box.maximum, ePoint3(10, 50, 0), "the handles are left out");
    EXPECT_TRUE(eSpline3D().getBounds().isEmpty());
    EXPECT_FALSE(line->isClosed());
    // Lies 5e-7 from the first knot: the ends need to meet within a small tolerance, not exactly.
    line->addKnot(ePoint3(0, 0, 5e-7f), ePoint3(), ePoint3(), eString());
    EXPECT_TRUE(line->isClosed());
}

TEST_F(Spline3D, FewerThanTwoKnotsAnswerTheKnotOrTheOrigin) {
    eSpline3D none, one;
    // The handles lie far from the knot, so a result that used them would stand out.
    one.addKnot(ePoint3(1, 2, 3), ePoint3(9, 9, 9), ePoint3(9, 9, 9), eString());
    for (float t : {-1.0f, 0.0f, 0.5f, 2.0f}) {
        expectPoint(none.getPoint(t), ePoint3(0, 0, 0), "no knot");
        expectPoint(one.getPoint(t), ePoint3(1, 2, 3), "one knot");
        expectPoint(one.getTangent(t), ePoint3(0, 0, 0), "one knot");
    }
    one.computeLength();
    EXPECT_EQ(one.length(), 0.0f);
}

TEST_F(Spline3D, ArchivesKeepTheKnotsNamesAndLength) {
    eRef<eSpline3D> spline = bend();
    spline->computeLength();
    eRef<eSpline3D> back = roundTrip(spline.get(), 177);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->knotCount(), 3);
    // computeLength is not called on the spline that was read, so its length must come from the
    // archive.
    EXPECT_EQ(back->length(), spline->length());
    for (int i = 0; i < 3; ++i) {
        expectPoint(back->knot(i).inHandle, spline->knot(i).inHandle, "in handle");
        expectPoint(back->knot(i).outHandle, spline->knot(i).outHandle, "out handle");
        // The third knot of the bend has an empty name, which has to survive as well.
        EXPECT_EQ(back->knot(i).name, spline->knot(i).name);
    }
    expectPoint(back->getPoint(0.3f), spline->getPoint(0.3f), "read back");
}

} // namespace
