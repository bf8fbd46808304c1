// Mesh gauges: bar corners and edge colours, one rewrite per parameter change, the vertical bar's
// fill and empty maximum, the textured and trivial bars, the fan's points and colour, and the ring
// sector's vertices and texture coordinates.
#include "engine/scene/geometry/geo_set.h"
#include "lang/cloner.h"
#include "ui/ui_mesh_mod.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float EPS = 1e-4f;

// Reads the copy of the points that is current at the call, so it must be used after apply to see
// what was written.
ePoint4 at(eGeoSet* set, int i) {
    return (*set->points[set->currentCopy])[i];
}

ePoint2 uv(eGeoSet* set, int i) {
    return (*set->texCoords[0])[i];
}

void expectPoint(eGeoSet* set, int i, float x, float y, const char* what) {
    EXPECT_NEAR(at(set, i).x, x, EPS) << what << ", vertex " << i;
    EXPECT_NEAR(at(set, i).y, y, EPS) << what << ", vertex " << i;
}

// Marks vertex 0 so a later rewrite shows.
void mark(eGeoSet* set) {
    (*set->points[set->currentCopy])[0].x = 999.0f;
}

// The bar is 128 x 48. Centred, its left edge is at -64 and the right edge at -64 + 128 * 0.5 = 0
// for 50 percent; anchored, the left top corner is the origin.
TEST(BarMeshModifier, CornersAndEdgeColoursFollowThePercentage) {
    struct Case {
        const char* what;
        int anchored;
        float percentage;
        ePoint2 corners[4];
        // The right edge blends colour A, red, into colour B, green, by the percentage: at 50
        // percent it is (0.5, 0.5, 0, 1).
        ePoint4 rightColour;
    } cases[] = {
        {"centred, half", 0, 50.0f, {{-64, -24}, {0, -24}, {-64, 24}, {0, 24}}, {0.5f, 0.5f, 0, 1}},
        {"anchored, full", 1, 100.0f, {{0, 0}, {128, 0}, {0, 48}, {128, 48}}, {0, 1, 0, 1}},
        {"centred, empty", 0, 0.0f, {{-64, -24}, {-64, -24}, {-64, 24}, {-64, 24}}, {1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        eRef<eBarMeshModyfier> bar(new eBarMeshModyfier);
        // The geometry is built before the parameters are set, so the expected corners have to
        // come from apply.
        eRef<eGeoSet> set = bar->buildGeometry();
        EXPECT_EQ(bar->setAnchored(c.anchored), 0);
        bar->setPercentage(c.percentage);
        bar->apply(set.get());
        for (int i = 0; i < 4; ++i)
            expectPoint(set.get(), i, c.corners[i].x, c.corners[i].y, c.what);
        // Vertices 0 and 2 form the left edge, 1 and 3 the right one.
        const ePoint4 left = (*set->colors)[0], right = (*set->colors)[3];
        EXPECT_EQ(left, ePoint4(1, 0, 0, 1)) << c.what << ": the left edge keeps colour A";
        EXPECT_EQ((*set->colors)[2], left) << c.what;
        EXPECT_NEAR(right.x, c.rightColour.x, EPS) << c.what;
        EXPECT_NEAR(right.y, c.rightColour.y, EPS) << c.what;
        EXPECT_NEAR(right.z, c.rightColour.z, EPS) << c.what;
        EXPECT_EQ((*set->colors)[1], right) << c.what;
    }
}

TEST(BarMeshModifier, APercentageChangeIsWrittenOnceOnTheNextDraw) {
    eRef<eBarMeshModyfier> bar(new eBarMeshModyfier);
    eRef<eGeoSet> set = bar->buildGeometry();
    // This first apply writes out the initial state; without it the mark set next would be
    // overwritten by that pending write.
    bar->apply(set.get());
    mark(set.get());
    bar->apply(set.get());
    EXPECT_FLOAT_EQ(at(set.get(), 0).x, 999.0f) << "nothing changed, nothing written";

    bar->setPercentage(50.0f);
    // The right edge still lies on the left one, as the bar starts out empty.
    EXPECT_FLOAT_EQ(at(set.get(), 1).x, -64.0f) << "the setter alone writes nothing";
    bar->apply(set.get());
    EXPECT_FLOAT_EQ(at(set.get(), 1).x, 0.0f);
    EXPECT_FLOAT_EQ(at(set.get(), 0).x, -64.0f);
    mark(set.get());
    bar->apply(set.get());
    EXPECT_FLOAT_EQ(at(set.get(), 0).x, 999.0f) << "only once";

    // Unlike setPercentage, setting colour B does not request a rewrite, so the mark on vertex 0
    // survives another apply.
    bar->setColorB(0, 0, 1, 1);
    bar->apply(set.get());
    EXPECT_FLOAT_EQ(at(set.get(), 0).x, 999.0f) << "a colour is a plain store";
}

// The share is the percentage over the maximum, 50 / 100 = 0.5. Upwards the base lies at y -24 and
// the far edge at -24 - 48 * 0.5 = -48; horizontally the right edge is at -64 + 128 * 0.5 = 0.
TEST(VerticalBarModifier, FillsUpwardsToItsShareOfTheMaximum) {
    struct Case {
        const char* what;
        bool horizontal;
        float maximum;
        ePoint2 corners[4];
    } cases[] = {
        {"half, upwards", false, 100.0f, {{-64, -48}, {64, -48}, {-64, -24}, {64, -24}}},
        {"half, horizontal", true, 100.0f, {{-64, -24}, {0, -24}, {-64, 24}, {0, 24}}},
        {"maximum 0 draws empty", false, 0.0f, {{-64, -24}, {64, -24}, {-64, -24}, {64, -24}}},
        {"maximum 0, horizontal", true, 0.0f, {{-64, -24}, {-64, -24}, {-64, 24}, {-64, 24}}},
    };
    for (const Case& c : cases) {
        eRef<eVerticalBarModifier> bar(new eVerticalBarModifier);
        eRef<eGeoSet> set = bar->buildGeometry();
        bar->setHorizontal(c.horizontal);
        // A maximum of 0 has to give a share of 0 instead of a division by zero, which collapses
        // the bar onto its base edge.
        bar->setMaximum(c.maximum);
        bar->setPercentage(50.0f);
        bar->apply(set.get());
        for (int i = 0; i < 4; ++i)
            expectPoint(set.get(), i, c.corners[i].x, c.corners[i].y, c.what);
        EXPECT_FALSE(bar->isDirty()) << c.what;
    }
}

TEST(TexturedBarModifier, ShowsTheLeftPartOfItsPictureUnstretched) {
    eRef<eTexturedBarModifier> bar(new eTexturedBarModifier);
    // Set before the build, so the built corners already include it: the right edge is 100 + 128 /
    // 2 = 164 and vertex 1 has y 50 + 48 / 2 = 74.
    bar->setPosition(100.0f, 50.0f, 2.0f);
    eRef<eGeoSet> set = bar->buildGeometry();
    expectPoint(set.get(), 1, 164.0f, 74.0f, "full at build");
    EXPECT_EQ((*set->colors)[3], ePoint4(1, 1, 1, 1));

    bar->setPercentage(25.0f);
    bar->apply(set.get());
    // The left edge stays at 36 and the right one moves to 36 + 128 * 0.25 = 68. As u ends at 0.25
    // too, the picture is cut, not squeezed.
    expectPoint(set.get(), 0, 36.0f, 74.0f, "quarter");
    expectPoint(set.get(), 1, 68.0f, 74.0f, "quarter");
    expectPoint(set.get(), 3, 68.0f, 26.0f, "quarter");
    EXPECT_FLOAT_EQ(at(set.get(), 3).z, 2.0f);
    EXPECT_FLOAT_EQ(uv(set.get(), 3).x, 0.25f);
    EXPECT_FLOAT_EQ(uv(set.get(), 3).y, 1.0f);

    bar->setPercentage(0.0f);
    bar->apply(set.get());
    EXPECT_FLOAT_EQ(at(set.get(), 1).x, at(set.get(), 0).x) << "0 percent has no width";

    // The percentage is still stored while frozen, and the bar stays dirty because apply has not
    // written it; the corners keep the zero width from before.
    bar->setFrozen(true);
    bar->setPercentage(100.0f);
    bar->apply(set.get());
    EXPECT_FLOAT_EQ(at(set.get(), 1).x, 36.0f) << "a frozen bar is not rewritten";
    EXPECT_TRUE(bar->isDirty());

    eCloner cloner;
    // The clone takes over the percentage of 100 but not the frozen state, so its apply moves the
    // right edge to 36 + 128 = 164 in the same set.
    eRef<eTexturedBarModifier> copy(static_cast<eTexturedBarModifier*>(bar->clone(cloner)));
    EXPECT_FLOAT_EQ(copy->percentage(), 100.0f);
    EXPECT_FALSE(copy->isFrozen());
    copy->apply(set.get());
    EXPECT_FLOAT_EQ(at(set.get(), 1).x, 164.0f) << "the copy is not frozen";
}

TEST(TrivialMeshModifier, ShowsThePictureBelowTheCutAndIgnoresCutsNearTheBottom) {
    eRef<eTrivialMeshModifier> bar(new eTrivialMeshModifier);
    eRef<eGeoSet> set = bar->buildGeometry();
    // A cut this close to 1 is skipped by apply, which leaves the corners from the build and the
    // bar dirty; written out, the top edge would be at 48 * 0.98 = 47.04.
    bar->setCut(0.98f);
    bar->apply(set.get());
    expectPoint(set.get(), 0, 0.0f, 0.0f, "cut 0.98 is never written");
    EXPECT_TRUE(bar->isDirty());

    bar->setCut(0.25f);
    bar->apply(set.get());
    // The top edge drops to 48 * 0.25 = 12 and its v becomes 0.25, while the bottom stays at 48,
    // so the rest of the picture keeps its scale.
    expectPoint(set.get(), 0, 0.0f, 12.0f, "cut 0.25");
    expectPoint(set.get(), 3, 128.0f, 48.0f, "cut 0.25");
    EXPECT_FLOAT_EQ(uv(set.get(), 1).y, 0.25f);
    EXPECT_FALSE(bar->isDirty());
}

// A point at angle a is (-r * sin a, r * cos a). Four segments over 90 degrees take 22.5 each, so
// the last starts at 67.5 degrees, which is 1.1780972 radians.
TEST(FanMeshModifier, SweepsFromPlusYTowardsMinusX) {
    const float r = 51.2f;
    eRef<eFanMeshModyfier> fan(new eFanMeshModyfier);
    fan->setSegments(4);
    fan->setAngle(90.0f);
    eRef<eGeoSet> set(new eGeoSet);
    set->addArrays(eGeoSet::POSITIONS | eGeoSet::COLORS);
    // Three vertices for each of the 4 segments: the centre, then the segment's end, then its
    // start.
    set->setNumVertices(12);
    fan->apply(set.get());
    expectPoint(set.get(), 2, 0.0f, r, "first segment's start");
    expectPoint(set.get(), 10, -r, 0.0f, "last segment's end");
    expectPoint(set.get(), 11, -r * std::sin(1.1780972f), r * std::cos(1.1780972f), "last segment's start");
    for (int i = 0; i < 4; ++i)
        expectPoint(set.get(), 3 * i, 0.0f, 0.0f, "centre");
    // The end of segment i is vertex 3i + 1 and the start of the next one 3(i + 1) + 2 = 3i + 5;
    // they must coincide or the fan shows gaps.
    for (int i = 0; i < 3; ++i)
        expectPoint(set.get(), 3 * i + 1, at(set.get(), 3 * i + 5).x, at(set.get(), 3 * i + 5).y,
                    "segments meet");

    fan->setColorB(0.0f, 0.0f, 1.0f, 0.5f);
    fan->setAngle(360.0f);
    fan->apply(set.get());
    const ePoint4 c = (*set->colors)[7];
    EXPECT_NEAR(c.x, 0.0f, EPS);
    EXPECT_NEAR(c.y, 0.0f, EPS);
    EXPECT_NEAR(c.z, 1.0f, EPS);
    EXPECT_NEAR(c.w, 0.5f, EPS) << "a full turn is colour B with alpha B";

    eRef<eGeoSet> small(new eGeoSet);
    small->addArrays(eGeoSet::POSITIONS | eGeoSet::COLORS);
    // Six vertices hold two triangles where four segments need 12, so writing the fan would run
    // past the arrays.
    small->setNumVertices(6);
    mark(small.get());
    // The changed angle makes a rewrite due, so an untouched mark proves the size check and not a
    // clean fan.
    fan->setAngle(10.0f);
    fan->apply(small.get());
    EXPECT_FLOAT_EQ(at(small.get(), 0).x, 999.0f) << "a set too small for the fan is left alone";
}

TEST(CircularMeshModifier, WritesTheSectorBetweenItsRadii) {
    struct Case {
        const char* what;
        float start, end, current;
        // The sector's share is (current - start) / (end - start), here 45 / 90 = 0.5, and the
        // last pair has u = share * 32 / 33, about 0.485. With start = end the share is 0,
        // although the vertices still sweep from 60 to 90 degrees.
        float lastU;
    } cases[] = {
        {"half way", 0.0f, 90.0f, 45.0f, 0.5f * 32.0f / 33.0f},
        {"current = start has zero width", 30.0f, 90.0f, 30.0f, 0.0f},
        {"start = end has no share", 60.0f, 60.0f, 90.0f, 0.0f},
    };
    for (const Case& c : cases) {
        eRef<eCircularMeshModifier> ring(new eCircularMeshModifier);
        eRef<eGeoSet> set = ring->buildGeometry();
        // 16 steps need 17 pairs of an inner and an outer vertex, 34 in all.
        ASSERT_EQ(set->numVertices, 34);
        ring->setRadii(20.0f, 10.0f);
        ring->setAngleRange(c.start, c.end);
        ring->setAngle(c.current);
        ring->apply(set.get());
        // The steps divide the angle up to the current one, not up to the end: 45 / 16 = 2.8125
        // degrees in the first case.
        const float step = (c.current - c.start) / 16.0f;
        for (int k = 0; k <= 16; ++k) {
            const float theta = (c.start + step * float(k)) * 0.01745329f;
            // Even vertices lie on the inner radius and odd ones on the outer. The angle starts at
            // plus y and turns towards plus x, the opposite way to the fan.
            expectPoint(set.get(), 2 * k, std::sin(theta) * 10.0f, std::cos(theta) * 10.0f, c.what);
            expectPoint(set.get(), 2 * k + 1, std::sin(theta) * 20.0f, std::cos(theta) * 20.0f, c.what);
        }
        // The end point is the inner vertex of the last pair, 2 * 16 = 32.
        const ePoint3 end = ring->getEndPoint();
        EXPECT_NEAR(end.x, at(set.get(), 32).x, EPS) << c.what;
        EXPECT_NEAR(end.y, at(set.get(), 32).y, EPS) << c.what;
        EXPECT_NEAR(uv(set.get(), 33).x, c.lastU, EPS) << c.what;
        EXPECT_FLOAT_EQ(uv(set.get(), 33).y, 1.0f) << c.what;
        EXPECT_FLOAT_EQ(uv(set.get(), 32).y, 0.0f) << c.what;
        // Catches a zero divided by zero in the share when the range is empty.
        EXPECT_FALSE(std::isnan(uv(set.get(), 32).x)) << c.what;
    }
}

} // namespace
