/*
 * Drives a locator over a navigation mesh: it is placed once, then given target positions through
 * setPos, which returns the point it could actually reach. The fixture installs its mesh in the
 * global theNaviWorld before each test and empties it afterwards, so the tests share that global
 * but start from the same spot. Results are judged by the returned point, the triangle the locator
 * holds and its pass count.
 */
#include "engine/navi/navi_locator.h"
#include "engine/navi/navi_world.h"
#include "engine/navi/tests/navi_test_mesh.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// A strip of four squares of 100 (x 0 to 400, y 0 to 100) as theNaviWorld. Boundary points keep
// the query's small margin inside the mesh.
class LocatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        strip = makeTestNaviGrid("strip", 4, 1, 100, ePoint3(0, 0, 0));
        theNaviWorld.setMeshes({strip}, 1);
        locator.place(ePoint3(50, 25, 30));
        // A fatal failure here keeps the test body from running with an unplaced locator.
        ASSERT_EQ(locator.getMesh(), strip.get());
    }
    void TearDown() override { theNaviWorld.clear(); }

    eRef<eNaviMesh> strip;
    eNaviLocator locator;
};

TEST_F(LocatorTest, AMoveAcrossSeveralTrianglesEndsOnTheTargetTriangle) {
    ePoint3 at = locator.setPos(ePoint3(350, 50, 99), "walker");
    EXPECT_FLOAT_EQ(at.x, 350.0f);
    EXPECT_FLOAT_EQ(at.y, 50.0f);
    EXPECT_FLOAT_EQ(at.z, 0.0f) << "dropped onto the triangle's plane";
    EXPECT_GT(locator.lastPasses, 2) << "through the neighbours' centroids";
    EXPECT_TRUE(eNaviLocator::isInsideTriangle(*strip, at, locator.triangle));
    EXPECT_GE(at.x, 300.0f);
}

TEST_F(LocatorTest, AMoveOverTheBoundaryStopsOnItAndSoDoesAMoveBeyondACorner) {
    ePoint3 at;
    std::string out = stdoutOf([&] { at = locator.setPos(ePoint3(50, 200, 0), "walker"); });
    // Only y is pinned to the upper edge; x may end anywhere along the strip.
    EXPECT_GE(at.x, 0.0f);
    EXPECT_LE(at.x, 400.0f);
    EXPECT_NEAR(at.y, 100.0f, 1.0f) << at.x;
    EXPECT_TRUE(eNaviLocator::isInsideTriangle(*strip, at, locator.triangle));
    std::printf("%s", out.c_str());
    // Standing at the edge, a move straight out stops at once.
    at = locator.setPos(ePoint3(50, 300, 0), "walker");
    EXPECT_EQ(locator.lastPasses, 0);
    EXPECT_NEAR(at.y, 100.0f, 1.0f);
    EXPECT_TRUE(eNaviLocator::isInsideTriangle(*strip, at, locator.triangle));
    // Outside on both axes, so the move must end at corner (0, 0), not merely on one edge.
    at = locator.setPos(ePoint3(-40, -40, 0), "walker");
    EXPECT_LE(locator.lastPasses, 2);
    EXPECT_NEAR(at.x, 0.0f, 1.0f);
    EXPECT_NEAR(at.y, 0.0f, 1.0f);
}

// Without place() there is no mesh to hold the point, so even z stays 5.
TEST_F(LocatorTest, AnUnplacedLocatorTakesThePointAsItIs) {
    eNaviLocator loose;
    ePoint3 at = loose.setPos(ePoint3(1000, 1000, 5), "loose");
    EXPECT_EQ(at.x, 1000.0f);
    EXPECT_EQ(loose.pos.z, 5.0f);
    EXPECT_EQ(loose.getMesh(), nullptr);
}

} // namespace
