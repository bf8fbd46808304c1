/*
 * Runs snapVertices on small groups of triangle meshes and checks which vertices move onto those
 * of an earlier mesh, which meshes are left alone, and what is counted and printed. meshOf builds
 * the meshes, quietSnap runs the pass without its output, and at reads the positions back. The
 * order in which meshes are added to the root matters throughout, because the earlier mesh stays
 * and the later one moves. The last test compares the result on random vertices with a plain
 * nested loop.
 */
#include "engine/build/snap_vertices.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/tests/geo_set_builders.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using SnapVerticesTest = SceneTest;

// Does nothing to the geometry. Its presence on a mesh is enough for the mesh to be left out of
// snapping.
class StillModifier final : public eModifier {
public:
    void apply(eGeoSet*) override {}
};

// One triangle list over the given positions (every three make a triangle).
eTriMesh* meshOf(eGroup* parent, const char* name, std::vector<ePoint4> points) {
    auto* mesh = new eTriMesh(eString(name), parent, nullptr, 0, 0, 0, 1, 1, 1);
    // This local reference ends with the function, which leaves the mesh as the set's holder. That
    // is needed because a set with a further holder is not snapped.
    eRef<eGeoSet> set(new eGeoSet());
    set->flags = eGeoSet::POSITIONS;
    set->numVertices = int(points.size());
    set->points[0] = new e3fXArray(int(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i)
        set->points[0]->data[i] = points[i];
    mesh->geoSet = set;
    // The positions were written straight into the array, so the mesh has to be told that its box
    // is out of date. Snapping picks its pairs of meshes by overlapping boxes.
    mesh->invalidateBox();
    return mesh;
}

// Goes through the mesh on every call, because snapping may have given the mesh a new position
// array since the last one.
ePoint4 at(const eTriMesh* mesh, int i) {
    return mesh->getGeoSet()->points[0]->data[i];
}

SnapCounts quietSnap(eNode* root) {
    SnapCounts counts;
    stdoutOf([&] { counts = snapVertices(root); });
    return counts;
}

TEST_F(SnapVerticesTest, SnapsOnlyWithinTheDistanceAndOnlyOverlappingMeshes) {
    struct Case {
        const char* what;
        float gap;
        float secondMinX;
        bool snaps;
    };
    // The first mesh spans x 0..1; the second starts at secondMinX and holds a vertex gap above
    // the first's corner (1, 0, 0).
    const Case cases[] = {
        {"0.009 apart", 0.009f, 0.5f, true},
        {"0.011 apart", 0.011f, 0.5f, false},
        {"boxes that only touch", 0.001f, 1.0f, false},
    };
    // Squared, the gaps are 0.000081 and 0.000121, so the limit must lie between them. In the
    // third case the gap is tiny, but the boxes span x 0..1 and 1..2 and share only a face, which
    // does not count as overlap.
    for (const Case& c : cases) {
        eRef<eGroup> root(new eGroup(eString("root")));
        eTriMesh* first = meshOf(root, "first", {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 1, 1}});
        // The w of 7 is far from the first mesh's 1 and the vertex still snaps, so w takes no part
        // in the distance. The other two vertices are well away from the first mesh, which keeps
        // the count at one.
        eTriMesh* second = meshOf(root, "second", {{c.secondMinX, 2, 0, 1}, {1, c.gap, 0, 7}, {2, 1, 1, 1}});
        SnapCounts counts = quietSnap(root);
        EXPECT_EQ(counts.verticesSnapped, c.snaps ? 1 : 0) << c.what;
        EXPECT_EQ(counts.meshesChanged, c.snaps ? 1 : 0) << c.what;
        if (c.snaps)
            EXPECT_EQ(at(second, 1), ePoint4(1, 0, 0, 1)) << c.what << ": all four components taken";
        else
            EXPECT_EQ(at(second, 1), ePoint4(1, c.gap, 0, 7)) << c.what;
        EXPECT_EQ(at(first, 1), ePoint4(1, 0, 0, 1)) << c.what << ": the earlier mesh never moves";
    }
}

TEST_F(SnapVerticesTest, MeshesBelowTransformsSharedOrModifiedStayPut) {
    eRef<eTransform> root(new eTransform(eString("root")));
    const std::vector<ePoint4> near = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 1, 1}};
    // Only the first vertex differs from near, by 0.005 in x, which is within the distance. An x
    // of 0 afterwards means the mesh was snapped, and 0.005 that it was passed over.
    const std::vector<ePoint4> moved = {{0.005f, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 1, 1}};
    meshOf(root, "direct", near);
    eTriMesh* underRoot = meshOf(root, "underRoot", moved);
    auto* inner = new eTransform(eString("inner"), root);
    eTriMesh* belowTransform = meshOf(inner, "belowTransform", moved);
    eTriMesh* shared = meshOf(root, "shared", moved);
    // A second reference to the geometry set is all that makes this mesh a shared one.
    eRef<eGeoSet> holder = shared->getGeoSet();
    eTriMesh* modified = meshOf(root, "modified", moved);
    modified->modifier = new StillModifier();

    SnapCounts counts = quietSnap(root);
    EXPECT_EQ(at(underRoot, 0).x, 0.0f) << "the root itself may be a transform";
    EXPECT_EQ(at(belowTransform, 0).x, 0.005f);
    EXPECT_EQ(at(shared, 0).x, 0.005f);
    EXPECT_EQ(at(modified, 0).x, 0.005f);
    // Four meshes were close enough to move; only underRoot did.
    EXPECT_EQ(counts.meshesChanged, 1);
}

TEST_F(SnapVerticesTest, SharedPositionArraysAreCopiedBeforeTheyMove) {
    eRef<eGroup> root(new eGroup(eString("root")));
    meshOf(root, "first", {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 1, 1}});
    eTriMesh* second = meshOf(root, "second", {{0.005f, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 1, 1}});
    // The second holder is on the position array and not on the geometry set, so the mesh still
    // takes part, but it must get an array of its own before it is written to.
    eRef<e3fXArray> held = second->getGeoSet()->points[0];
    quietSnap(root);
    EXPECT_EQ(at(second, 0).x, 0.0f);
    EXPECT_EQ(held->data[0].x, 0.005f) << "the other holder's array is left alone";
}

TEST_F(SnapVerticesTest, PrintsTheCountsAndTheTime) {
    eRef<eGroup> root(new eGroup(eString("root")));
    meshOf(root, "first", {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 1, 1}});
    // Two vertices lie 0.005 away from their partners, one in x and one in y, and the third is
    // equal, which makes three vertices in one changed mesh.
    meshOf(root, "second", {{0.005f, 0, 0, 1}, {1, 0.005f, 0, 1}, {0, 1, 1, 1}});
    // Only the beginning of the text is compared, as the time at the end differs from run to run.
    std::string said = stdoutOf([&] { snapVertices(root); });
    // The third pair already coincides and is counted all the same.
    EXPECT_TRUE(said.starts_with("snappingVertices: 1 meshes and 3 verts \nsnapVertices: ")) << said;
}

// The plain walk over every pair of meshes and every pair of vertices, which the grid must match
// exactly: the same positions and the same count.
int nestedLoopSnap(std::vector<std::vector<ePoint4>>& meshes, const std::vector<eBox3>& boxes) {
    int snapped = 0;
    for (std::size_t i = 0; i < meshes.size(); ++i)
        for (std::size_t j = i + 1; j < meshes.size(); ++j) {
            // The boxes were taken before any vertex moved and are not updated, so a snap never
            // changes which meshes are compared.
            if (!boxes[i].intersects(boxes[j]))
                continue;
            for (const ePoint4& p : meshes[i])
                for (ePoint4& q : meshes[j]) {
                    float dx = p.x - q.x;
                    float dy = p.y - q.y;
                    float dz = p.z - q.z;
                    if (dx * dx + dy * dy + dz * dz <= SNAP_DISTANCE_SQUARED) {
                        // q changes in place and is compared at its new position from then on. It
                        // can be taken over again by a later p, and it passes the new position on
                        // when its own mesh becomes the outer one.
                        q = p;
                        ++snapped;
                    }
                }
        }
    return snapped;
}

TEST_F(SnapVerticesTest, GridGivesTheNestedLoopsResult) {
    // Vertices clustered on a coarse lattice with jitter around the snap distance, so that chains
    // (a vertex taken over by several in turn) and repeats are common.
    std::mt19937 generator(1234);
    // In x and y the lattice step is 0.01 and the jitter up to 0.008 either way, so neighbouring
    // clusters run into each other. In z the step is 0.5, which keeps the layers apart.
    std::uniform_int_distribution<int> lattice(0, 5);
    std::uniform_real_distribution<float> jitter(-0.008f, 0.008f);
    std::vector<std::vector<ePoint4>> expected;
    for (int m = 0; m < 12; ++m) {
        std::vector<ePoint4> points;
        for (int v = 0; v < 60; ++v)
            points.push_back(ePoint4(lattice(generator) * 0.01f + jitter(generator),
                                     lattice(generator) * 0.01f + jitter(generator),
                                     lattice(generator) * 0.5f + jitter(generator), float(m)));
        // Every comparison with NaN is false, so this vertex must never snap. It would not equal
        // itself either, which is why the final loop stops one short of the end.
        points.push_back(ePoint4(std::numeric_limits<float>::quiet_NaN(), 0, 0, 0));
        expected.push_back(points);
    }
    eRef<eGroup> root(new eGroup(eString("root")));
    std::vector<eTriMesh*> meshes;
    std::vector<eBox3> boxes;
    for (const auto& points : expected) {
        meshes.push_back(meshOf(root, "m", points));
        // Taken before the nested loop and before the snap, so that both work from the boxes of
        // the unmoved meshes.
        boxes.push_back(meshes.back()->getLocalBox());
    }
    // This overwrites expected with the snapped positions; the meshes got their own copies in the
    // loop above.
    int expectedCount = nestedLoopSnap(expected, boxes);
    ASSERT_GT(expectedCount, 200) << "the fixture must exercise chains";
    SnapCounts counts = quietSnap(root);
    EXPECT_EQ(counts.verticesSnapped, expectedCount);
    for (std::size_t m = 0; m < meshes.size(); ++m)
        for (std::size_t v = 0; v + 1 < expected[m].size(); ++v)
            ASSERT_EQ(at(meshes[m], int(v)), expected[m][v]) << "mesh " << m << " vertex " << v;
}

} // namespace
