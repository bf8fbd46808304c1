// Shadow-volume geometry: the triangles of a lit triangle and of a closed mesh, the closure of
// every volume (each directed edge met once walked the other way), vertices whose rays the frustum
// culls, volumes ended on a receivers' plane, the screen area the darkening covers, and the mesh
// limits.
#include "particle/shadow_volume.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

namespace {

// A box of camera space: |x|, |y| <= 1000 and 1 <= z <= 10000.
const ePlane FRUSTUM[6] = {
    ePlane(ePoint3(1, 0, 0), 1000),  ePlane(ePoint3(-1, 0, 0), 1000), ePlane(ePoint3(0, 1, 0), 1000),
    ePlane(ePoint3(0, -1, 0), 1000), ePlane(ePoint3(0, 0, 1), -1),    ePlane(ePoint3(0, 0, -1), 10000),
};

using Corner = std::tuple<float, float, float>;

Corner cornerOf(const float* p) {
    return {p[0], p[1], p[2]};
}

// Corner k (0 to 2) of triangle t.
const float* pointOf(const eShadowBuffer& buffer, int t, int k) {
    return buffer.rayEnds + 3 * buffer.corners[3 * t + k];
}

// Every directed edge of a closed volume has exactly one partner walking it the other way.
void expectClosed(const eShadowBuffer& buffer) {
    std::map<std::pair<Corner, Corner>, int> edges;
    for (int t = 0; t < buffer.numTriangles; ++t)
        for (int k = 0; k < 3; ++k)
            ++edges[{cornerOf(pointOf(buffer, t, k)), cornerOf(pointOf(buffer, t, (k + 1) % 3))}];
    for (const auto& [edge, count] : edges) {
        EXPECT_EQ(count, 1) << "an edge walked twice the same way";
        auto reverse = edges.find({edge.second, edge.first});
        EXPECT_TRUE(reverse != edges.end() && reverse->second == 1) << "an open edge";
    }
}

bool onAFrustumPlane(const float* p) {
    for (const ePlane& plane : FRUSTUM)
        if (std::fabs(plane.normal.dot(ePoint3(p[0], p[1], p[2])) + plane.d) < 0.01f)
            return true;
    return false;
}

// A cube of side 100 around (0, 0, 500), its triangles wound so that (v1 - v0) x (v2 - v0) points out.
struct Cube {
    std::vector<ePoint3> positions;
    std::vector<eVolumeTri> tris;
};

Cube makeCube() {
    Cube cube;
    for (int i = 0; i < 8; ++i)
        cube.positions.push_back(
            ePoint3(i & 1 ? 50.0f : -50.0f, i & 2 ? 50.0f : -50.0f, i & 4 ? 550.0f : 450.0f));
    const int quads[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    std::vector<std::uint16_t> indices;
    const ePoint3 centre(0, 0, 500);
    for (const auto& q : quads) {
        for (const std::array<int, 3> tri : {std::array<int, 3>{q[0], q[1], q[2]}, {q[0], q[2], q[3]}}) {
            const ePoint3& a = cube.positions[std::size_t(tri[0])];
            const ePoint3& b = cube.positions[std::size_t(tri[1])];
            const ePoint3& c = cube.positions[std::size_t(tri[2])];
            const bool outward = (b - a).cross(c - a).dot((a + b + c) * (1.0f / 3.0f) - centre) > 0.0f;
            indices.push_back(std::uint16_t(tri[0]));
            indices.push_back(std::uint16_t(outward ? tri[1] : tri[2]));
            indices.push_back(std::uint16_t(outward ? tri[2] : tri[1]));
        }
    }
    cube.tris = buildVolumeData(cube.positions, indices, "cube");
    return cube;
}

TEST(ShadowVolume, ALitTriangleGivesBothCapsAndThreeSideQuads) {
    std::vector<ePoint3> positions = {ePoint3(0, 0, 400), ePoint3(100, 0, 400), ePoint3(0, 100, 400)};
    std::vector<std::uint16_t> indices = {0, 2, 1};
    std::vector<eVolumeTri> tris = buildVolumeData(positions, indices, "one");
    eShadowBuffer& buffer = shadowBuffer();
    // The light in front of the triangle's face: (v1 - v0) x (v2 - v0) points toward -z.
    const int count =
        extrudeShadowVolume(buffer, positions.data(), 3, tris.data(), 1, ePoint3(10, 10, 100), FRUSTUM);
    ASSERT_EQ(count, 8);
    EXPECT_EQ(tris[0].facing, 0);
    // The near cap is the triangle itself, walked backwards; the far cap lies on the frustum.
    EXPECT_EQ(cornerOf(pointOf(buffer, 0, 0)), Corner(100, 0, 400));
    EXPECT_EQ(cornerOf(pointOf(buffer, 0, 2)), Corner(0, 0, 400));
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(onAFrustumPlane(pointOf(buffer, 7, k))) << k;
    EXPECT_EQ(buffer.numRayEnds, 6) << "each end once";
    expectClosed(buffer);

    // Lit from behind, a lone triangle has no lit neighbour to share a silhouette with.
    EXPECT_EQ(extrudeShadowVolume(buffer, positions.data(), 3, tris.data(), 1, ePoint3(10, 10, 900), FRUSTUM),
              0);
    EXPECT_EQ(tris[0].facing, 1);
}

TEST(ShadowVolume, AClosedMeshAddsEachSilhouetteEdgeOnce) {
    struct Case {
        const char* what;
        ePoint3 light;
        int litTriangles;
        int silhouetteEdges;
    };
    const Case cases[] = {
        {"from above", ePoint3(0, 900, 500), 2, 4},
        {"over a corner", ePoint3(600, 600, -600 + 1000), 6, 6},
    };
    for (const Case& c : cases) {
        Cube cube = makeCube();
        eShadowBuffer& buffer = shadowBuffer();
        const int count = extrudeShadowVolume(buffer, cube.positions.data(), int(cube.positions.size()),
                                              cube.tris.data(), int(cube.tris.size()), c.light, FRUSTUM);
        int lit = 0;
        for (const eVolumeTri& tri : cube.tris)
            lit += tri.facing == 0;
        EXPECT_EQ(lit, c.litTriangles) << c.what;
        EXPECT_EQ(count, 2 * c.litTriangles + 2 * c.silhouetteEdges) << c.what;
        expectClosed(buffer);
    }
}

// The buffer's triangles and corners as points, to compare two builds.
std::vector<Corner> volumeOf(const eShadowBuffer& buffer) {
    std::vector<Corner> corners;
    for (int t = 0; t < buffer.numTriangles; ++t)
        for (int k = 0; k < 3; ++k)
            corners.push_back(cornerOf(pointOf(buffer, t, k)));
    return corners;
}

// A cached volume is the fresh extrusion of its input: reused while the corners, the light, the
// frustum and the receivers stay, and made again as soon as any of them moves.
TEST(ShadowVolume, ACachedVolumeIsMadeAgainWhenAnythingItWasMadeFromMoves) {
    const ePlane below[6] = {ePlane(ePoint3(0, 1, 0), 300), ePlane(ePoint3(0, 1, 0), 300),
                             ePlane(ePoint3(0, 1, 0), 300), ePlane(ePoint3(0, 1, 0), 300),
                             ePlane(ePoint3(0, 1, 0), 300), ePlane(ePoint3(0, 1, 0), 300)};
    ePlane nearer[6];
    std::copy(FRUSTUM, FRUSTUM + 6, nearer);
    nearer[4] = ePlane(ePoint3(0, 0, 1), -450);
    struct Step {
        const char* what;
        ePoint3 shift;
        ePoint3 light;
        const ePlane* frustum;
        const ePlane* receivers;
    };
    const Step steps[] = {
        {"first", ePoint3(0, 0, 0), ePoint3(0, 900, 500), FRUSTUM, nullptr},
        {"same again", ePoint3(0, 0, 0), ePoint3(0, 900, 500), FRUSTUM, nullptr},
        {"caster moved", ePoint3(30, 0, 0), ePoint3(0, 900, 500), FRUSTUM, nullptr},
        {"light moved", ePoint3(30, 0, 0), ePoint3(600, 600, 400), FRUSTUM, nullptr},
        {"view moved", ePoint3(30, 0, 0), ePoint3(600, 600, 400), nearer, nullptr},
        {"receivers given", ePoint3(30, 0, 0), ePoint3(600, 600, 400), nearer, below},
        {"same again", ePoint3(30, 0, 0), ePoint3(600, 600, 400), nearer, below},
    };
    eShadowVolumeCache cache;
    eShadowBuffer& buffer = shadowBuffer();
    for (const Step& step : steps) {
        Cube cube = makeCube();
        for (ePoint3& p : cube.positions)
            p = p + step.shift;
        Cube fresh = cube;
        const int count = extrudeShadowVolume(buffer, fresh.positions.data(), int(fresh.positions.size()),
                                              fresh.tris.data(), int(fresh.tris.size()), step.light,
                                              step.frustum, step.receivers, step.receivers ? 6 : 0);
        const std::vector<Corner> expected = volumeOf(buffer);
        EXPECT_EQ(extrudeShadowVolumeCached(cache, buffer, cube.positions.data(), int(cube.positions.size()),
                                            cube.tris.data(), int(cube.tris.size()), step.light, step.frustum,
                                            step.receivers, step.receivers ? 6 : 0),
                  count)
            << step.what;
        EXPECT_EQ(volumeOf(buffer), expected) << step.what;
        expectClosed(buffer);
    }
}

TEST(ShadowVolume, CulledRaysDropTheirTriangles) {
    // The first vertex lies behind the near plane and its ray leads away from the frustum.
    std::vector<ePoint3> positions = {ePoint3(0, 0, -50), ePoint3(100, 0, 400), ePoint3(0, 100, 400)};
    std::vector<std::uint16_t> indices = {0, 1, 2};
    std::vector<eVolumeTri> tris = buildVolumeData(positions, indices, "behind");
    eShadowBuffer& buffer = shadowBuffer();
    EXPECT_EQ(extrudeShadowVolume(buffer, positions.data(), 3, tris.data(), 1, ePoint3(0, 0, 100), FRUSTUM),
              0);

    // A vertex index the positions do not hold adds nothing either.
    positions[0] = ePoint3(0, 0, 400);
    tris[0].vertex[2] = 7;
    EXPECT_EQ(extrudeShadowVolume(buffer, positions.data(), 3, tris.data(), 1, ePoint3(10, 10, 100), FRUSTUM),
              0);
}

// With the light above the cube, every ray runs down (-y) and leaves the frustum at y = -1000. A
// receivers' plane may end the volume only when every ray crosses it first, from inside; the far
// cap then lies on it.
TEST(ShadowVolume, AVolumeEndsOnTheNearestReceiversPlaneThatEveryRayCrossesFirst) {
    const ePlane floorAt200(ePoint3(0, 1, 0), 200);
    const ePlane floorAt600(ePoint3(0, 1, 0), 600);
    struct Case {
        const char* what;
        std::vector<ePlane> planes;
        // The y of every far corner; none: the volume stays the frustum's.
        std::optional<float> endY;
    };
    const Case cases[] = {
        {"a floor under the cube", {floorAt200}, -200.0f},
        {"the nearer of two floors", {floorAt600, floorAt200}, -200.0f},
        {"a floor beyond the frustum's bottom", {ePlane(ePoint3(0, 1, 0), 1500)}, std::nullopt},
        {"a floor through the cube", {ePlane(ePoint3(0, 1, 0), 0)}, std::nullopt},
        {"a ceiling the rays never leave", {ePlane(ePoint3(0, -1, 0), 2000)}, std::nullopt},
    };
    const ePoint3 light(0, 900, 500);
    for (const Case& c : cases) {
        Cube cube = makeCube();
        eShadowBuffer& buffer = shadowBuffer();
        const int whole = extrudeShadowVolume(buffer, cube.positions.data(), int(cube.positions.size()),
                                              cube.tris.data(), int(cube.tris.size()), light, FRUSTUM);
        const std::vector<std::uint16_t> wholeCorners(buffer.corners, buffer.corners + 3 * whole);
        const std::vector<float> wholeEnds(buffer.rayEnds, buffer.rayEnds + 3 * buffer.numRayEnds);
        const int cut =
            extrudeShadowVolume(buffer, cube.positions.data(), int(cube.positions.size()), cube.tris.data(),
                                int(cube.tris.size()), light, FRUSTUM, c.planes.data(), int(c.planes.size()));
        expectClosed(buffer);
        if (!c.endY) {
            // Nothing changes.
            ASSERT_EQ(cut, whole) << c.what;
            EXPECT_TRUE(std::equal(wholeCorners.begin(), wholeCorners.end(), buffer.corners)) << c.what;
            EXPECT_TRUE(std::equal(wholeEnds.begin(), wholeEnds.end(), buffer.rayEnds)) << c.what;
            continue;
        }
        // Every corner is a cube corner or a far end on the floor, on the ray from the light through
        // a cube corner, short of where the frustum ended it.
        int onTheFloor = 0;
        for (int i = 0; i < buffer.numRayEnds; ++i) {
            const ePoint3 p(buffer.rayEnds[3 * i], buffer.rayEnds[3 * i + 1], buffer.rayEnds[3 * i + 2]);
            bool onARay = false;
            for (const ePoint3& v : cube.positions) {
                const ePoint3 along = (v - light).cross(p - light);
                onARay = onARay || (p - v).dot(p - v) == 0.0f ||
                         (along.dot(along) < 1e-3f * (p - light).dot(p - light) && p.y < v.y);
            }
            EXPECT_TRUE(onARay) << c.what << ": end " << i;
            if (std::fabs(p.y - *c.endY) < 0.01f)
                ++onTheFloor;
            else
                EXPECT_GE(p.y, -50.0f) << c.what << ": end " << i << " is neither near nor on the floor";
        }
        EXPECT_EQ(onTheFloor, 4) << c.what << ": the lit top face's outline";
    }
}

// The darkening covers the volumes' corners as the projection places them, two pixels wider and
// kept on the screen; a corner at or behind the eye cannot be placed and takes the whole screen.
TEST(ShadowVolume, TheDarkenedAreaCoversTheVolumesOnTheScreen) {
    // Clip space x, y as given, w = z: the screen's middle is x = y = 0.
    eMatrix4 projection = eMatrix4::identity();
    projection.m[11] = 1.0f;
    projection.m[15] = 0.0f;
    struct Case {
        const char* what;
        std::vector<float> corners;
        eScreenArea expected;
    };
    const Case cases[] = {
        {"no volume", {}, eScreenArea{}},
        {"a triangle in the middle", {-1, -1, 2, 1, -1, 2, 0, 1, 2}, {0.23f, 0.23f, 0.77f, 0.77f}},
        {"past the right edge", {0, 0, 1, 3, 0, 1, 3, 0.5f, 1}, {0.48f, 0.48f, 1.0f, 0.77f}},
        {"wholly off the screen", {2, 2, 1, 3, 2, 1, 3, 3, 1}, eScreenArea{}},
        {"a corner in the eye's plane", {0, 0, 1, 1, 0, 1, 0, 1, 0}, eScreenArea::whole()},
        {"a corner behind the eye", {0, 0, 1, 1, 0, 1, 0, 1, -5}, eScreenArea::whole()},
    };
    for (const Case& c : cases) {
        eScreenArea area;
        growScreenArea(area, c.corners.data(), int(c.corners.size() / 3), projection);
        const eScreenArea darkened = darkeningArea(area, 100, 100);
        EXPECT_EQ(darkened.empty(), c.expected.empty()) << c.what;
        if (darkened.empty() || c.expected.empty())
            continue;
        EXPECT_NEAR(darkened.x0, c.expected.x0, 1e-5f) << c.what;
        EXPECT_NEAR(darkened.y0, c.expected.y0, 1e-5f) << c.what;
        EXPECT_NEAR(darkened.x1, c.expected.x1, 1e-5f) << c.what;
        EXPECT_NEAR(darkened.y1, c.expected.y1, 1e-5f) << c.what;
    }
}

TEST(ShadowVolume, MeshesBeyondTheLimitsAreFatal) {
    QuietFatalReports quiet;
    std::vector<eVolumeTri> tris(501, eVolumeTri{});
    std::vector<ePoint3> positions(251, ePoint3(0, 0, 400));
    eShadowBuffer& buffer = shadowBuffer();
    EXPECT_EQ(fatalMessage([&] {
                  extrudeShadowVolume(buffer, positions.data(), 3, tris.data(), 501, ePoint3(0, 0, 0),
                                      FRUSTUM);
              }),
              "Too many tris in shadow volume (got 501, max 500).");
    EXPECT_EQ(fatalMessage([&] {
                  extrudeShadowVolume(buffer, positions.data(), 251, tris.data(), 500, ePoint3(0, 0, 0),
                                      FRUSTUM);
              }),
              "Too many verts in shadow volume (got 251, max 250).");
}

} // namespace
