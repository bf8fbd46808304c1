/*
 * Checks the barycentric helpers and the tracers that run a segment through triangle meshes. The
 * geometry carries texture coordinates computed from position, so the right answer for a hit
 * follows from its mesh-space point alone. The fixture hangs meshes below a turned, scaled and
 * lifted frame; tests pick points in mesh space and map them to world space before tracing. A
 * trace answers true when the way is free and false when something was hit, and the details of the
 * hit stay in the tracer's fields.
 */
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/packed_vertex.h"
#include "engine/scene/nodes/tex_coord_tracer.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"
#include "engine/world/surface_material.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

void expectNear(const ePoint2& actual, const ePoint2& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
}

void expectNear(const ePoint3& actual, const ePoint3& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

TEST(Barycentric, WeightsOfCornersInsidePointsAndDegenerateTriangles) {
    // A right triangle with legs 4 and 2. Its centroid is the mean of the corners, (4/3, 2/3, 0),
    // with equal weights. The last two cases have no area to divide by, and there the whole weight
    // is expected on the first corner.
    const ePoint3 p0(0, 0, 0), p1(4, 0, 0), p2(0, 2, 0);
    struct Case {
        const char* what;
        ePoint3 h, a, b, c;
        ePoint3 weights;
    } cases[] = {
        {"on P0", p0, p0, p1, p2, {1, 0, 0}},
        {"on P1", p1, p0, p1, p2, {0, 1, 0}},
        {"on P2", p2, p0, p1, p2, {0, 0, 1}},
        {"centroid", {4.0f / 3, 2.0f / 3, 0}, p0, p1, p2, {1.0f / 3, 1.0f / 3, 1.0f / 3}},
        {"middle of P0-P1", {2, 0, 0}, p0, p1, p2, {0.5f, 0.5f, 0}},
        {"above the plane projects", {2, 0, 5}, p0, p1, p2, {0.5f, 0.5f, 0}},
        {"collinear corners", {1, 0, 0}, p0, p1, {8, 0, 0}, {1, 0, 0}},
        {"one point thrice", {3, 3, 3}, p1, p1, p1, {1, 0, 0}},
    };
    for (const Case& c : cases)
        expectNear(barycentricWeights(c.h, c.a, c.b, c.c), c.weights, c.what);
}

TEST(Barycentric, InterpolatesTwoThreeAndFourComponents) {
    // For two components, 0.5 * (0, 0) + 0.25 * (4, 0) + 0.25 * (0, 8) gives (1, 2). In the
    // four-component case w is 0.5 * 4 = 2 and z is 0.25 * 8 = 2.
    ePoint3 w(0.5f, 0.25f, 0.25f);
    expectNear(barycentricInterpolate(w, ePoint2(0, 0), ePoint2(4, 0), ePoint2(0, 8)), ePoint2(1, 2), "2");
    expectNear(barycentricInterpolate(w, ePoint3(2, 0, 0), ePoint3(0, 4, 0), ePoint3(0, 0, 8)),
               ePoint3(1, 1, 2), "3");
    ePoint4 four = barycentricInterpolate(w, ePoint4(2, 0, 0, 4), ePoint4(0, 4, 0, 0), ePoint4(0, 0, 8, 0));
    EXPECT_FLOAT_EQ(four.w, 2.0f);
    EXPECT_FLOAT_EQ(four.z, 2.0f);
}

// With layers at 0 the result is a material that exists but has no textures, a case the tracer
// treats like a missing material.
eRef<eMaterial> texturedMaterial(int layers) {
    eRef<eMaterial> material(new eMaterial());
    for (int i = 0; i < layers; ++i)
        material->layers.push(eRef<eTexture>(new eTexture(new eBitmap(2, 2, eBitmap::RGBA8))));
    return material;
}

// Texture coordinates that follow position, so any hit's right answer is known: set 0 is
// (x / 10, y / 10), set 1 is (y / 4, -x / 4).
ePoint2 coordOf(const ePoint3& p, int set) {
    // The two sets differ in scale, axis order and sign, so mixing them up shows. Point (7, 2)
    // gives (0.7, 0.2) in set 0 and (0.5, -1.75) in set 1.
    return set == 0 ? ePoint2(p.x / 10.0f, p.y / 10.0f) : ePoint2(p.y / 4.0f, -p.x / 4.0f);
}

// A set over the points in the plane z = 0 with normals tilted by their x, two texture sets.
eRef<eGeoSet> floatSet(const std::vector<ePoint3>& points, const std::vector<int>& indices,
                       const std::vector<int>& strips) {
    // Empty indices and strips leave those arrays unset, and the points are then read in order,
    // three to a triangle. The normals are stored as (x / 10, 0, 1) without being normalised, so a
    // test has to divide by the length itself.
    eRef<eGeoSet> set(new eGeoSet);
    int n = int(points.size());
    set->numVertices = n;
    set->numTexCoordArrays = 2;
    set->points[0] = new e3fXArray(n);
    set->normals[0] = new e3fXArray(n);
    set->texCoords[0] = new eGeoArray<ePoint2>(n);
    set->texCoords[1] = new eGeoArray<ePoint2>(n);
    for (int i = 0; i < n; ++i) {
        const ePoint3& p = points[i];
        (*set->points[0])[i] = ePoint4(p.x, p.y, p.z, 1.0f);
        (*set->normals[0])[i] = ePoint4(p.x / 10.0f, 0.0f, 1.0f, 0.0f);
        (*set->texCoords[0])[i] = coordOf(p, 0);
        (*set->texCoords[1])[i] = coordOf(p, 1);
    }
    // Indices are narrowed to ushort and not checked against the number of points, which lets a
    // test build a set with an index out of range.
    if (!indices.empty()) {
        set->indices = new eGeoArray<ushort>(int(indices.size()));
        for (std::size_t i = 0; i < indices.size(); ++i)
            (*set->indices)[int(i)] = ushort(indices[i]);
    }
    if (!strips.empty()) {
        set->strips = new eGeoArray<ushort>(int(strips.size()));
        for (std::size_t i = 0; i < strips.size(); ++i)
            (*set->strips)[int(i)] = ushort(strips[i]);
    }
    // Built last, once points, indices and strips are all in place, because the tree is made from
    // the finished triangles.
    set->buildAABBTree();
    return set;
}

// A scene root holding a transform that turns a quarter about z, scales by 2 and lifts by 100,
// with meshes added below it.
class TexCoordTracerFixture : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        root = new eGroup(eString("root"));
        frame = new eTransform(eString("frame"), root);
        // Mesh point (x, y, z) lands at (-2y, 2x, 2z + 100) in the world; (7, 2, 0), for example,
        // becomes (-4, 14, 100). Lengths double on the way, so 10 units in mesh space are 20 in
        // the distances checked below.
        world = eSRP(2.0f, eQuat::fromAxisAngle(0.0f, 0.0f, 1.0f, float(M_PI / 2)), ePoint3(0, 0, 100));
        frame->setWorldSRP(world);
    }

    // Without a parent the mesh goes below the frame. The result is a plain pointer: the mesh
    // lives through the parent it was attached to, so it must not be used after that parent is
    // gone.
    eTriMesh* addMesh(eGeoSet* set, eMaterial* material, eGroup* parent = nullptr) {
        auto* mesh = new eTriMesh();
        mesh->setName(eString("mesh"));
        (parent ? parent : frame.get())->attachChild(mesh);
        mesh->setGeoSet(set);
        mesh->setMaterial(material);
        return mesh;
    }

    // A transform below the frame, placed as the frame is, for meshes a case takes away again.
    eRef<eTransform> addHolder() {
        eRef<eTransform> holder(new eTransform(eString("holder"), frame));
        holder->setWorldSRP(world);
        return holder;
    }

    // Down through the mesh-space point (x, y) of the frame.
    bool traceDownAt(eTexCoordTracer& tracer, float x, float y) {
        // Both ends go through the frame's transform, so the segment starts 10 mesh units above
        // the plane z = 0 and ends 10 below it. The result is true when nothing was in the way.
        ePoint3 above = world.transformPoint(ePoint3(x, y, 10));
        ePoint3 below = world.transformPoint(ePoint3(x, y, -10));
        return tracer.traceNode(root, above, below);
    }

    eRef<eGroup> root;
    eRef<eTransform> frame;
    eSRP world;
};

TEST_F(TexCoordTracerFixture, ReportsCoordinatesOfEverySetTheWorldNormalAndTheWorldPoint) {
    eRef<eMaterial> material = texturedMaterial(1);
    // An indexed list of two triangles over the square 0..10.
    eTriMesh* mesh =
        addMesh(floatSet({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, {0, 1, 2, 0, 2, 3}, {}), material);
    struct Case {
        const char* what;
        float x, y;
    } cases[] = {{"inside the first triangle", 7, 2}, {"inside the second", 2, 7}, {"on vertex 1", 10, 0}};
    for (const Case& c : cases) {
        // A fresh tracer for each point, so no result of the case before can pass for this one.
        eTexCoordTracer tracer(0);
        EXPECT_FALSE(traceDownAt(tracer, c.x, c.y)) << c.what;
        EXPECT_EQ(tracer.hitNode, mesh) << c.what;
        EXPECT_EQ(tracer.hitMaterial, material.get()) << c.what;
        // Stops the test on a wrong count, since the checks after it read both texture sets.
        ASSERT_EQ(tracer.textureSetCount, 2) << c.what;
        ePoint3 local(c.x, c.y, 0);
        expectNear(tracer.texCoords[0], coordOf(local, 0), c.what);
        expectNear(tracer.texCoords[1], coordOf(local, 1), c.what);
        expectNear(tracer.hitPoint, world.transformPoint(local), c.what);
        // The local normal (x / 10, 0, 1) normalised, turned a quarter about z.
        ePoint3 n = world.rotation.rotate(ePoint3(c.x / 10.0f, 0, 1));
        // Only the rotation is applied to the normal, and dividing by its length makes it a unit
        // vector. At x = 7 the local (0.7, 0, 1) turns into (0, 0.7, 1) before the division by
        // about 1.22.
        expectNear(tracer.normal, n / n.length(), c.what);
        // The tracer keeps a squared distance in world units: 10 mesh units at scale 2 are 20.
        EXPECT_NEAR(std::sqrt(tracer.bestDistSq), 20.0f, 1e-3f) << c.what;
    }
}

TEST_F(TexCoordTracerFixture, OddStripTrianglesInterpolateTheirRealCorners) {
    // Strips along a row: every second triangle runs t, t + 2, t + 1.
    std::vector<ePoint3> row = {{0, 0, 0}, {0, 10, 0}, {10, 0, 0}, {10, 10, 0}, {20, 0, 0}, {20, 10, 0}};
    struct Case {
        const char* what;
        eRef<eGeoSet> set;
    } sets[] = {
        {"a strip over the vertices", floatSet(row, {}, {6})},
        {"an indexed strip", floatSet(row, {0, 1, 2, 3, 4, 5}, {6})},
    };
    // One strip of six vertices makes four triangles: 0 1 2, 1 3 2, 2 3 4 and 3 5 4. At y = 4 the
    // x values 3, 7, 13 and 17 fall into them one after the other, so 7 and 17 test the odd ones.
    // Weights matched to corners in the wrong order would give other coordinates there.
    for (const Case& s : sets) {
        // Each set gets its own holder, detached at the end of the pass; otherwise the first mesh
        // would still lie in the same place and could answer for the second.
        eRef<eTransform> holder = addHolder();
        addMesh(s.set, texturedMaterial(1), holder);
        for (float x : {3.0f, 7.0f, 13.0f, 17.0f}) {
            eTexCoordTracer tracer(0);
            EXPECT_FALSE(traceDownAt(tracer, x, 4.0f)) << s.what << " at " << x;
            expectNear(tracer.texCoords[0], coordOf(ePoint3(x, 4, 0), 0), s.what);
        }
        frame->detachChild(holder);
    }
}

TEST_F(TexCoordTracerFixture, PackedRecordsGiveTheirFixedPointCoordinatesAndNormals) {
    eRef<eGeoSet> set = floatSet({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {}, {});
    // The float arrays stay in the set and hold different answers: at (5, 2.5) they would give
    // (0.5, 0.25) and a tilted normal. The expected values can therefore come from the packed
    // records alone.
    set->numTexCoordArrays = 1;
    set->vertexFormat = VERTEX_FORMAT_STATIC;
    set->packedStride = sizeof(ePackedStaticVertex);
    set->packedVertices = eGeoSet::newPackedBlock(3 * sizeof(ePackedStaticVertex));
    // Normals all straight up (64 = 1.0), coordinates 0, 1024 and 2048 (0, 1 and 2).
    for (int i = 0; i < 3; ++i) {
        // Value-initialised, so the fields not set here, the other two normal components among
        // them, are zero.
        ePackedStaticVertex record{};
        record.normal[2] = 64;
        record.texCoord[0] = std::int16_t(1024 * i);
        record.texCoord[1] = std::int16_t(-512 * i);
        // The offset is counted in bytes, one record size per vertex, and memcpy asks for no
        // particular alignment of the block.
        std::memcpy(set->packedVertices + i * sizeof record, &record, sizeof record);
    }
    addMesh(set, texturedMaterial(1));
    eTexCoordTracer tracer(0);
    traceDownAt(tracer, 5, 2.5f);
    // Weights (0.25, 0.5, 0.25).
    EXPECT_EQ(tracer.textureSetCount, 1);
    // u is 0.25 * 0 + 0.5 * 1 + 0.25 * 2 = 1. For v the stored steps of -512 mean -0.5, so 0.5 *
    // -0.5 + 0.25 * -1 = -0.5.
    expectNear(tracer.texCoords[0], ePoint2(1.0f, -0.5f), "packed");
    expectNear(tracer.normal, ePoint3(0, 0, 1), "packed");
}

TEST_F(TexCoordTracerFixture, GeometryWithoutTexturesReportsNoSetAndStopsTheWalk) {
    eRef<eMaterial> bare = texturedMaterial(0);
    eRef<eGeoSet> square = floatSet({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {}, {});
    struct Case {
        const char* what;
        eMaterial* material;
    } cases[] = {{"no material", nullptr}, {"no layers", bare}};
    // Both cases still count as a hit and name the mesh, but no texture set is reported.
    for (const Case& c : cases) {
        eRef<eTransform> holder = addHolder();
        eTriMesh* mesh = addMesh(square, c.material, holder);
        eTexCoordTracer tracer(0);
        EXPECT_FALSE(traceDownAt(tracer, 2, 2)) << c.what;
        EXPECT_EQ(tracer.hitNode, mesh) << c.what;
        EXPECT_EQ(tracer.textureSetCount, 0) << c.what;
        // This is the value a trace starts from, not the place of the hit, which would be (-4, 4,
        // 100). A caller must look at textureSetCount before using hitPoint.
        expectNear(tracer.hitPoint, ePoint3(0, 0, 1), c.what);
        frame->detachChild(holder);
    }
}

TEST_F(TexCoordTracerFixture, TheNearestHitWinsWaterIsSeenThroughAndResultsResetPerTrace) {
    eRef<eMaterial> lower = texturedMaterial(1);
    eRef<eMaterial> water = texturedMaterial(1);
    water->surface.kind = eSurfaceMaterial::WATER;
    // In the world the low triangle lies at z = 100 and the high one at 110, while the segment
    // starts at 120. The distances are 20 and 10, so the high one wins as soon as it is not water.
    eRef<eGeoSet> low = floatSet({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {}, {});
    eRef<eGeoSet> high = floatSet({{0, 0, 5}, {10, 0, 5}, {0, 10, 5}}, {}, {});
    eTriMesh* ground = addMesh(low, lower);
    eTriMesh* surface = addMesh(high, water);

    // The same tracer serves all three traces on purpose: the last one would show anything left
    // over from the first two.
    eTexCoordTracer tracer(0);
    EXPECT_FALSE(traceDownAt(tracer, 2, 2));
    EXPECT_EQ(tracer.hitNode, ground) << "water never stops the trace";

    surface->setMaterial(texturedMaterial(1));
    EXPECT_FALSE(traceDownAt(tracer, 2, 2));
    EXPECT_EQ(tracer.hitNode, surface) << "the higher surface is nearer";
    EXPECT_NEAR(tracer.hitPoint.z, 110.0f, 1e-3f);

    // Beside both triangles: a free way, and nothing left of the last hit.
    EXPECT_TRUE(traceDownAt(tracer, 9, 9));
    // At (9, 9) x + y is 18, beyond the edge x + y = 10 of both triangles, so the fields are back
    // at their starting values.
    EXPECT_EQ(tracer.hitNode, nullptr);
    EXPECT_EQ(tracer.textureSetCount, 0);
    expectNear(tracer.normal, ePoint3(0, 0, 1), "reset");
    expectNear(tracer.hitPoint, ePoint3(0, 0, 1), "reset");
}

TEST_F(TexCoordTracerFixture, SegmentsEndingOnThePlaneOrSkippedByKindHitNothing) {
    eTriMesh* mesh = addMesh(floatSet({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {}, {}), texturedMaterial(1));
    ePoint3 above = world.transformPoint(ePoint3(2, 2, 10));
    ePoint3 onPlane = world.transformPoint(ePoint3(2, 2, 0));
    // The segment ends exactly on the triangle's plane and this does not count as a hit.
    eClosestDistanceTracer touching(0);
    EXPECT_TRUE(touching.traceNode(root, above, onPlane));
    // After a miss bestDistSq is the square of the whole segment's length, here 20, so a distance
    // alone does not tell a miss from a hit at the very end.
    EXPECT_NEAR(std::sqrt(touching.bestDistSq), (onPlane - above).length(), 1e-3f);

    // A segment through an edge counts.
    eClosestDistanceTracer onEdge(0);
    // The point (5, 0) lies on the edge between the first two corners.
    EXPECT_FALSE(onEdge.traceNode(root, world.transformPoint(ePoint3(5, 0, 10)),
                                  world.transformPoint(ePoint3(5, 0, -10))));

    // A mesh is passed over when its flags include the kind the tracer was made with. The camera
    // tracer therefore goes through this mesh, while the hero tracer below still stops at it.
    mesh->setNoCollideFlags(eNode::NO_COLLIDE_CAMERA);
    eClosestDistanceTracer camera(eNode::NO_COLLIDE_CAMERA);
    EXPECT_TRUE(camera.traceNode(root, world.transformPoint(ePoint3(2, 2, 10)),
                                 world.transformPoint(ePoint3(2, 2, -10))));
    eClosestDistanceTracer hero(eNode::NO_COLLIDE_HERO);
    EXPECT_FALSE(hero.traceNode(root, world.transformPoint(ePoint3(2, 2, 10)),
                                world.transformPoint(ePoint3(2, 2, -10))));
}

TEST_F(TexCoordTracerFixture, SetsWithoutTrianglesOrWithIndicesBeyondTheirPointsAreSkipped) {
    eRef<eGeoSet> empty(new eGeoSet);
    empty->points[0] = new e3fXArray(0);
    // Index 7 points past the three vertices and belongs to the set's one triangle, so nothing
    // usable is left. floatSet builds the tree over it as well, so that step has to cope with the
    // bad index too.
    eRef<eGeoSet> wild = floatSet({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {0, 1, 7}, {});
    addMesh(empty, texturedMaterial(1));
    addMesh(wild, texturedMaterial(1));
    eTexCoordTracer tracer(0);
    EXPECT_TRUE(traceDownAt(tracer, 2, 2));
}

// Meshes with boxes of their own, met through an asker's collider list.
TEST_F(TexCoordTracerFixture, OverTheCollidersOfABoxEveryColliderIsAskedAndTheNearestCounts) {
    const float bounds[6] = {-1, -1, -1, 1, 1, 1};
    // An observer's box is a moving one, which lists the static boxes it meets.
    eRef<eObserver> asker(new eObserver(eString("asker")));
    // The box is not stored here: its constructor ties it to the observer, and later lines reach
    // it through getALBox.
    new eALBox(asker, bounds);
    eRef<eMaterial> water = texturedMaterial(1);
    water->surface.kind = eSurfaceMaterial::WATER;
    struct Layer {
        float z;
        eRef<eMaterial> material;
    } layers[] = {{0, texturedMaterial(1)}, {8, water}, {4, texturedMaterial(1)}};
    // The list is in the order of the layers, so meshes[2] is the one at z = 4. The pointers are
    // plain ones; the frame keeps the meshes alive.
    std::vector<eTriMesh*> meshes;
    for (const Layer& layer : layers) {
        auto* mesh = new eTriMesh(eString("boxed"), frame, layer.material, 0, 0, 0, 10, 10, 10);
        mesh->setGeoSet(floatSet({{0, 0, layer.z}, {10, 0, layer.z}, {0, 10, layer.z}}, {}, {}));
        asker->getALBox()->addCollider(mesh->getALBox());
        meshes.push_back(mesh);
    }
    // Through the group the boxed meshes are not walked: they are colliders of their own.
    eTexCoordTracer throughTree(0);
    EXPECT_TRUE(traceDownAt(throughTree, 2, 2));

    ePoint3 above = world.transformPoint(ePoint3(2, 2, 10));
    ePoint3 below = world.transformPoint(ePoint3(2, 2, -10));
    eTexCoordTracer tracer(0);
    // From the start at world z = 120 the layers at 100, 116 and 108 are 20, 4 and 12 away. The
    // one at 4 is water and does not count, which leaves 12. The nearest is neither the first nor
    // the last solid one by height of chance: it comes last in the list, after a farther hit was
    // already found.
    EXPECT_NEAR(tracer.traceDistance(asker->getALBox(), above, below), 12.0f, 1e-3f);
    EXPECT_EQ(tracer.hitNode, meshes[2]);
    EXPECT_TRUE(tracer.hasHit());
    EXPECT_FALSE(tracer.trace(asker->getALBox(), above, below));

    ePoint3 aside = world.transformPoint(ePoint3(9, 9, 10));
    // Nothing lies below (9, 9), so the distance is the full length of the segment, 20 mesh units
    // at scale 2.
    EXPECT_NEAR(tracer.traceDistance(asker->getALBox(), aside, aside + (below - above)), 40.0f, 1e-3f);
    EXPECT_TRUE(tracer.trace(asker->getALBox(), aside, aside + (below - above)));
    EXPECT_EQ(tracer.hitNode, nullptr);
    asker->setALBox(nullptr);
}

} // namespace
