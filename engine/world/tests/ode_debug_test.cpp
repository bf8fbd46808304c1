/*
 * Draws physics shapes into a recorder instead of a screen and checks colours, poses and extents.
 * Drawer keeps what the drawing functions pass to it; points are recorded before any pose is
 * applied, so its reach is a distance from the shape's own origin. The current colour is state
 * shared by all drawing calls, set by one call and read by the next ones. Tests of the whole view
 * need a registered step client, because the world exists only while it has one.
 */
#include "engine/world/ode_debug.h"
#include "engine/world/ode_world.h"
#include "engine/world/physics_world.h"

#include <gtest/gtest.h>
#include <ode/ode.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Keeps what the view asks for: materials, poses and the extent of what it draws.
class Drawer : public eOdeDebugDrawer {
public:
    void setLight(const ePoint3&, const ePoint4&, const ePoint4&, const ePoint4&) override { ++lights; }
    void setMaterial(const ePoint4& ambient, const ePoint4& diffuse, const ePoint4&, float, bool lit, bool,
                     bool blending) override {
        diffuses.push_back(diffuse);
        ambients.push_back(ambient);
        lighting.push_back(lit);
        blend.push_back(blending);
    }
    void pushPose(const eMatrix4& m) override { poses.push_back(m); }
    void popPose() override { ++pops; }
    void drawTriangles(const std::vector<ePoint3>& points, const std::vector<ePoint3>& normals) override {
        triangles += int(points.size() / 3);
        EXPECT_EQ(points.size(), normals.size());
        for (const ePoint3& p : points)
            reach = std::max(reach, p.length());
    }
    void drawLines(const std::vector<ePoint3>& points, const ePoint4& colour) override {
        lines += int(points.size() / 2);
        lineColours.push_back(colour);
        for (const ePoint3& p : points)
            reach = std::max(reach, p.length());
    }

    int lights = 0, pops = 0, triangles = 0, lines = 0;
    float reach = 0.0f;
    std::vector<ePoint4> diffuses, ambients, lineColours;
    std::vector<bool> lighting, blend;
    std::vector<eMatrix4> poses;
};

const double ORIGIN[3] = {0, 0, 0};
const double IDENTITY[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

TEST(OdeDebugDraw, RaysAreAtLeastAHundredLongAndRedWithoutLight) {
    for (float length : {30.0f, 300.0f}) {
        Drawer drawer;
        odeDebugDrawRay(drawer, ORIGIN, IDENTITY, length);
        // A length of 30 is drawn as 100, while 300 stays as it is.
        EXPECT_FLOAT_EQ(drawer.reach, length < 100 ? 100.0f : length) << length;
        EXPECT_FALSE(drawer.lighting.front());
        EXPECT_EQ(drawer.lineColours.front().x, 1.0f);
        EXPECT_EQ(drawer.lineColours.front().y, 0.0f);
        EXPECT_EQ(drawer.pops, 1);
    }
}

TEST(OdeDebugDraw, TranslucentColoursBlendAndTheMaterialIsTheLitColour) {
    Drawer drawer;
    odeDebugSetColorAlpha(1.0f, 0.5f, 0.0f, 0.5f);
    odeDebugDrawCapsule(drawer, ORIGIN, IDENTITY, 2.0f, 10.0f);
    EXPECT_TRUE(drawer.blend.back());
    // The lit colour is scaled: diffuse is 0.7 of it and ambient 0.3, so red 1.0 gives 0.7 and
    // green 0.5 gives 0.15. Alpha passes through unscaled and switches blending on when below one.
    EXPECT_FLOAT_EQ(drawer.diffuses.back().x, 0.7f);
    EXPECT_FLOAT_EQ(drawer.ambients.back().y, 0.15f);
    EXPECT_FLOAT_EQ(drawer.diffuses.back().w, 0.5f);
    // Cylinder and two hemispheres: the ends lie radius beyond the half length.
    EXPECT_NEAR(drawer.reach, 7.0f, 1e-4f);
    EXPECT_GT(drawer.triangles, 0);
    // The colour outlives the call, so an opaque one has to be set before blending can be seen to
    // go off.
    odeDebugSetColor(1.0f, 1.0f, 1.0f);
    odeDebugDrawCapsule(drawer, ORIGIN, IDENTITY, 2.0f, 10.0f);
    EXPECT_FALSE(drawer.blend.back());
}

TEST(OdeDebugDraw, PosesAreTheRotationTransposedWithThePositionBelow) {
    Drawer drawer;
    const double at[3] = {1, 2, 3};
    // A quarter turn about z: x goes to y.
    const double turn[12] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    const double sides[3] = {2, 4, 6};
    odeDebugDrawBox(drawer, at, turn, sides);
    ASSERT_EQ(drawer.poses.size(), 1u);
    const eMatrix4& m = drawer.poses[0];
    EXPECT_FLOAT_EQ(m[0][1], 1.0f) << "the row of x is where x goes";
    EXPECT_FLOAT_EQ(m[1][0], -1.0f);
    EXPECT_FLOAT_EQ(m[3][2], 3.0f);
    EXPECT_EQ(drawer.lines, 12);
    // Half of the sides 2, 4 and 6 gives a corner at (1, 2, 3). The position does not add to the
    // reach, because it is carried by the pose.
    EXPECT_NEAR(drawer.reach, std::sqrt(1.0f + 4.0f + 9.0f), 1e-4f);
}

TEST(OdeDebugDraw, TheViewDrawsDisabledBodiesBlackAndBodilessGeomsWhite) {
    struct Client : ePhysicsStepClient {
        bool needsStaticTriMeshes() override { return false; }
        void debugDrawHook(eOdeDebugDrawer&, eOdeWorldBase*) override { ++hooks; }
        int hooks = 0;
    } client;
    registerPhysicsStepClient(&client);
    eOdeWorld& world = theOdeWorld();
    dxBody* body = dBodyCreate(world.world());
    world.registerGeom(body, dCreateSphere(world.space(), 5.0), "ball");
    world.registerGeom(nullptr, dCreateBox(world.space(), 1, 1, 1), "crate");
    struct Colours : Drawer {
        void setMaterial(const ePoint4& a, const ePoint4& d, const ePoint4& s, float sh, bool l, bool t,
                         bool b) override {
            Drawer::setMaterial(a, d, s, sh, l, t, b);
            // The plain colour is read from the shared state at the moment the material is set, as
            // the diffuse value has already been scaled.
            seen.push_back(odeDebugColor());
        }
        std::vector<ePoint4> seen;
    };
    for (bool enabled : {true, false}) {
        if (enabled)
            dBodyEnable(body);
        else
            dBodyDisable(body);
        Colours drawer;
        world.draw(drawer);
        EXPECT_EQ(drawer.lights, 1);
        ASSERT_EQ(drawer.seen.size(), 2u);
        EXPECT_EQ(drawer.seen[0].x, enabled ? 1.0f : 0.0f) << "the ball";
        EXPECT_EQ(drawer.seen[1].x, 1.0f) << "the crate";
    }
    EXPECT_EQ(client.hooks, 2);
    // This was the only user, so the world ends here, and the draw that follows must return before
    // it even sets a light.
    unregisterPhysicsStepClient(&client);
    Drawer none;
    world.draw(none);
    EXPECT_EQ(none.lights, 0) << "no world, no view";
}

TEST(OdeDebugDraw, LevelMeshesAreTranslucentWithGreenOutlinesAndSkipWildIndices) {
    const ePoint4 vertices[3] = {{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0}};
    // The second triangle names vertex 7 of three and must be dropped whole, leaving one triangle
    // and its three edges.
    const int indices[6] = {0, 1, 2, 0, 1, 7};
    for (bool red : {false, true}) {
        Drawer drawer;
        drawPhysicsTriMesh(drawer, vertices, 3, indices, 2, red);
        EXPECT_EQ(drawer.triangles, 1);
        EXPECT_EQ(drawer.lines, 3);
        EXPECT_TRUE(drawer.blend.front());
        // Red 1.0 and 0.2 times the diffuse factor of 0.7 give these two values.
        EXPECT_NEAR(drawer.diffuses.front().x, red ? 0.7f : 0.14f, 1e-6f);
        EXPECT_EQ(drawer.lineColours.front().y, 1.0f);
    }
}

TEST(OdeDebugGeometry, RayPointsAtARadiusAndFeetOnSegments) {
    ePoint3 out;
    // The ray meets the circle of radius 2 around x = 10 at 8 and at 12, and the nearer point is
    // the answer. In the next call the centre lies 5 off the ray, more than the radius, so there
    // is no point at all.
    ASSERT_TRUE(rayPointAtDistance(out, ePoint3(10, 0, 0), 2.0f, ePoint3(0, 0, 0), ePoint3(1, 0, 0)));
    EXPECT_FLOAT_EQ(out.x, 8.0f);
    EXPECT_FALSE(rayPointAtDistance(out, ePoint3(10, 5, 0), 2.0f, ePoint3(0, 0, 0), ePoint3(1, 0, 0)));

    struct Case {
        ePoint3 point;
        bool inside;
        float x;
    };
    // Both ends of the segment count as inside. For points past the ends the x column is not read,
    // because the result is checked only when the foot lies on the segment.
    const Case cases[] = {{{5, 3, 0}, true, 5},
                          {{0, 3, 0}, true, 0},
                          {{10, 3, 0}, true, 10},
                          {{-1, 0, 0}, false, 0},
                          {{11, 0, 0}, false, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(projectPointOnSegment(out, c.point, ePoint3(0, 0, 0), ePoint3(10, 0, 0)), c.inside)
            << c.point.x;
        if (c.inside) {
            EXPECT_FLOAT_EQ(out.x, c.x);
            EXPECT_FLOAT_EQ(out.y, 0.0f);
        }
    }
}

} // namespace
