/*
 * Checks that a skinned mesh with too many bones is cut into pieces that take its place and deform
 * as it did, and that meshes the splitter cannot handle end in a fatal message naming them. The
 * fixture builds a ribbon that carries its own answers: a vertex's row is its bone number and its
 * u coordinate is its source number, so a vertex of any piece can be traced back. The splitter is
 * driven at several levels: grouping of bare bone lists, one mesh, a whole tree, and the
 * loaded-scene preparation around it. The root group owns each rig, and setting it to null
 * releases the rig before the next is built.
 */
#include "engine/material/material.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/loading/bone_splitter.h"
#include "engine/scene/loading/loaded_scene_preparation.h"
#include "engine/scene/nodes/phy_tri_mesh.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

// The offset sits in the last row, which suits points multiplied as row vectors from the left.
eMatrix4 translation(float x, float y, float z) {
    eMatrix4 m = eMatrix4::identity();
    m[3][0] = x;
    m[3][1] = y;
    m[3][2] = z;
    return m;
}

// The second argument is a count, not an end: range(25, 30) is 25 to 54.
std::vector<int> range(int first, int count) {
    std::vector<int> bones;
    for (int b = first; b < first + count; ++b)
        bones.push_back(b);
    return bones;
}

// A ribbon hanging in rows 10 apart, two vertices a row, one bone a row; each row moved since the
// bind pose by its own offset. With twoLinks, odd rows also lean on the bone of the row before.
// Texture coordinate u is the source vertex number, so a piece's vertices can be traced back.
class BoneSplitterTest : public SceneTest {
protected:
    void TearDown() override {
        // The switch is global, so a test that turned it on must not leave it on for the next.
        setSoftwareSkinning(false);
        SceneTest::TearDown();
    }

    // Builds the tree level/rig/name that the fatal messages quote, with bones, mesh and "after"
    // as children of the rig in that order. The sibling behind the mesh makes it visible whether
    // pieces land in the mesh's own place or at the end. The mesh pointer returned is owned by the
    // tree.
    eTriMesh* ribbon(const char* name, int bones, bool twoLinks = false) {
        if (!root)
            root = new eGroup(eString("level"));
        new eGroup(eString("before"), root);
        auto* holder = new eTransform(eString("rig"), root);
        std::vector<eTransform*> nodes;
        for (int b = 0; b < bones; ++b) {
            nodes.push_back(new eTransform(eString::format("bone%02i", b), holder));
            // Together with the bind matrices set below, this moves row b by (0.5 * (b % 7), 0,
            // 0.25 * b). For bone 9 that is (1, 0, 2.25), so a vertex at (1, 90, 0) ends at (2,
            // 90, 2.25).
            nodes.back()->setWorldSRP(eSRP(1.0f, eQuat::identity(),
                                           ePoint3(0.5f * float(b % 7), 10.0f * float(b), 0.25f * float(b))));
        }
        auto* mesh = new eTriMesh();
        mesh->setName(eString(name));
        holder->attachChild(mesh);
        new eGroup(eString("after"), holder);
        eRef<eGeoSet> set(new eGeoSet());
        const int n = 2 * bones;
        set->flags = eGeoSet::POSITIONS | eGeoSet::NORMALS | eGeoSet::TEXCOORDS;
        set->numVertices = n;
        // points and normals are the arrays skinning writes to; the bind pose is in skinPoints and
        // skinNormals. Tests read points[0] only after applying the modifier.
        set->points[0] = new e3fXArray(n);
        set->normals[0] = new e3fXArray(n);
        set->skinPoints = new e3fXArray(n);
        set->skinNormals = new e3fXArray(n);
        set->texCoords[0] = new eGeoArray<ePoint2>(n);
        set->physique = new eGeoArray<ePhyVertex>(n);
        for (int v = 0; v < n; ++v) {
            const int row = v / 2;
            (*set->skinPoints)[v] = ePoint4(float(v % 2), 10.0f * float(row), 0.0f, 1.0f);
            (*set->skinNormals)[v] = ePoint4(0.0f, 0.0f, 1.0f, 0.0f);
            (*set->texCoords[0])[v] = ePoint2(float(v), 0.0f);
            // A record holds bone numbers, the count of links in use and their weights, which sum
            // to 1. With twoLinks row 3 leans on bones 3 and 2 by a half each. Bone numbers are
            // bytes, so a ribbon can have at most 256 rows.
            ePhyVertex& record = (*set->physique)[v];
            record = {{std::uint8_t(row), 0, 0}, 1, {1.0f, 0.0f, 0.0f}};
            if (twoLinks && row % 2 == 1)
                record = {{std::uint8_t(row), std::uint8_t(row - 1), 0}, 2, {0.5f, 0.5f, 0.0f}};
        }
        // Two triangles join each pair of neighbouring rows; for r = 0 they are 2, 0, 1 and 2, 1,
        // 3. Every triangle therefore needs two neighbouring bones, or three with twoLinks when
        // its lower-numbered row is odd.
        std::vector<ushort> list;
        // The upper row comes first, so bones are first met in descending order.
        for (int r = 0; r + 1 < bones; ++r)
            for (int i : {2 * r + 2, 2 * r, 2 * r + 1, 2 * r + 2, 2 * r + 1, 2 * r + 3})
                list.push_back(ushort(i));
        set->indices = new eGeoArray<ushort>(int(list.size()));
        std::copy(list.begin(), list.end(), set->indices->data);
        mesh->setGeoSet(set);
        auto* skin = new ePhyTriMesh(mesh);
        // Each bind matrix takes its row's height back out, so the bone's world position puts the
        // row at the same height again, shifted in x and z.
        for (int b = 0; b < bones; ++b)
            skin->addBone(nodes[std::size_t(b)], translation(0.0f, -10.0f * float(b), 0.0f));
        mesh->setModifier(skin);
        return mesh;
    }

    // Names of the rig's children in order.
    std::vector<std::string> rigChildren() const {
        auto* rig = static_cast<eGroup*>(root->findChild(eString("rig")));
        std::vector<std::string> names;
        // Bones are left out by their name prefix, which leaves the mesh or its pieces and
        // "after".
        for (int i = 0; i < rig->childCount(); ++i)
            if (!rig->child(i)->getName().startsWith("bone"))
                names.push_back(rig->child(i)->getName().c_str());
        return names;
    }

    // The pointers are borrowed from the tree, in child order, and end with the root.
    std::vector<eTriMesh*> pieces() const {
        auto* rig = static_cast<eGroup*>(root->findChild(eString("rig")));
        std::vector<eTriMesh*> found;
        for (int i = 0; i < rig->childCount(); ++i)
            if (rig->child(i)->isKindOf(&eTriMesh::typeInfo))
                found.push_back(static_cast<eTriMesh*>(rig->child(i)));
        return found;
    }

    // The cast is unchecked, so the mesh must have a skin as its modifier.
    static const ePhyTriMesh& skinOf(const eTriMesh* mesh) {
        return *static_cast<const ePhyTriMesh*>(mesh->getModifier());
    }

    eRef<eGroup> root;
};

// The limit is inclusive: 60 bones stay whole and 61 are split. A shadow mesh stays whole even
// with 70.
TEST_F(BoneSplitterTest, OnlySkinsOverTheLimitAreSplitAndShadowsAreHidden) {
    struct Case {
        const char* name;
        int bones;
        std::vector<std::string> children;
    } cases[] = {
        {"ribbon", 60, {"ribbon", "after"}},
        {"ribbon", 61, {"ribbon/0", "ribbon/1", "after"}},
        {"shadowRibbon", 70, {"shadowRibbon", "after"}},
    };
    for (const Case& c : cases) {
        root = nullptr;
        eTriMesh* mesh = ribbon(c.name, c.bones);
        // Set beforehand, so that the checks below can tell whether the splitter touched the flag.
        mesh->setFlags(eTriMesh::HIDDEN_BY_MATERIAL, true);
        splitBones(root, 60, 60);
        EXPECT_EQ(rigChildren(), c.children) << c.name << " " << c.bones;
        // Three children mean a split. Only the tree held the source mesh, so it may be gone by
        // now and must not be read.
        if (c.children.size() > 2)
            continue;
        // Left whole: still here to look at.
        const bool shadow = std::string(c.name) == "shadowRibbon";
        // The ordinary mesh keeps both its visibility and the flag; the shadow mesh ends invisible
        // with the flag cleared.
        EXPECT_EQ(mesh->isVisible(), !shadow) << c.name;
        EXPECT_EQ(mesh->hasFlags(eTriMesh::HIDDEN_BY_MATERIAL), !shadow) << c.name;
        EXPECT_EQ(skinOf(mesh).getBones().count(), c.bones) << c.name;
    }
}

TEST_F(BoneSplitterTest, PiecesTakeTheSourcesPlaceWithAscendingBonesAndSharedVerticesCopied) {
    eTriMesh* mesh = ribbon("ribbon", 61);
    mesh->setSurfaceMaterial(0x123456);
    // The height of 600 together with the lock flag lets the pieces show that they inherited this
    // box.
    mesh->setLocalBox(eBox3(ePoint3(-1, -2, -3), ePoint3(1, 600, 3)));
    mesh->setFlags(eNode::LOCAL_BOX_LOCKED, true);
    // The nodes are collected now because the source's bone list is empty after the split.
    const std::vector<eTransform*> bones = [&] {
        std::vector<eTransform*> nodes;
        for (const ePhyBone& bone : skinOf(mesh).getBones())
            nodes.push_back(bone.node.get());
        return nodes;
    }();
    // The caller's reference is allowed for, and keeps the source to look at.
    eRef<eTriMesh> source(mesh);
    // The last argument covers the reference held by source. An unexpected one is refused, as the
    // shared mesh case of the fatal test shows.
    std::vector<eRef<eTriMesh>> standing = splitSkinnedMesh(mesh, 60, 60, 1);

    ASSERT_EQ(standing.size(), 2u);
    // The meshes returned are the very ones standing in the tree, in the same order.
    EXPECT_EQ(pieces(), (std::vector<eTriMesh*>{standing[0].get(), standing[1].get()}));
    EXPECT_EQ(source->getParent(), nullptr) << "the source is detached";
    EXPECT_EQ(skinOf(source).getBones().count(), 0) << "and gives up its bones";
    // The largest group takes bones 0-59, the rest {59, 60}; row 59 is in both pieces.
    const std::vector<std::vector<int>> expectedBones = {range(0, 60), {59, 60}};
    // Sixty rows of two vertices make 120, and rows 59 and 60 make 4. The sum of 124 exceeds the
    // source's 122 because the two vertices of row 59 are copied.
    const int expectedVertices[] = {120, 4};
    for (std::size_t k = 0; k < 2; ++k) {
        eTriMesh& piece = *standing[k];
        const ePhyTriMesh& skin = skinOf(&piece);
        ASSERT_EQ(skin.getBones().count(), int(expectedBones[k].size())) << k;
        // A piece numbers its bones from 0 in ascending source order, so in the second piece bone
        // 0 is source bone 59 and bone 1 is source bone 60.
        for (int b = 0; b < skin.getBones().count(); ++b)
            EXPECT_EQ(skin.getBones()[b].node.get(), bones[std::size_t(expectedBones[k][std::size_t(b)])])
                << "piece " << k << " bone " << b;
        const eGeoSet& set = *piece.getGeoSet();
        ASSERT_EQ(set.numVertices, expectedVertices[k]) << k;
        EXPECT_TRUE(set.strips) << "pieces are stripified";
        EXPECT_EQ(piece.getALBox(), nullptr);
        EXPECT_TRUE(piece.getLocalBox().maximum.y == 600.0f && piece.hasFlags(eNode::LOCAL_BOX_LOCKED));
        // Every vertex carries its source vertex's data, its bones naming the same nodes.
        for (int v = 0; v < set.numVertices; ++v) {
            // Halving the source number gives the row, which is also the source bone. A vertex
            // with u = 121 belongs to row 60, so its record must lead to the node of bone 60 and
            // its bind height must be 600.
            const int source = int((*set.texCoords[0])[v].x);
            const ePhyVertex& record = (*set.physique)[v];
            EXPECT_EQ(record.links, 1);
            EXPECT_EQ(skin.getBones()[record.bone[0]].node.get(), bones[std::size_t(source / 2)]) << v;
            EXPECT_EQ((*set.skinPoints)[v].y, 10.0f * float(source / 2)) << v;
        }
    }
    EXPECT_EQ(standing[1]->getSurfaceMaterial(), 0x123456u) << "an untextured piece keeps its colour";
}

// Through the loaded-scene fix-ups for one mesh, which order the pieces' vertices for blending.
TEST_F(BoneSplitterTest, PreparedPiecesBlendAsTheWholeMeshDid) {
    // The blended positions are compared on the CPU, in points[0].
    setSoftwareSkinning(true);
    eTriMesh* mesh = ribbon("ribbon", 70, true);
    eGeoSet* whole = mesh->getGeoSet();
    // Reordering moves vertices about, so the expected positions are filed under the source number
    // in u, not under their place in the set.
    whole->reorderBySkinning();
    mesh->getModifier()->apply(whole);
    std::vector<ePoint4> expected(std::size_t(whole->numVertices));
    for (int v = 0; v < whole->numVertices; ++v)
        expected[std::size_t((*whole->texCoords[0])[v].x)] = (*whole->points[0])[v];

    std::vector<eRef<eTriMesh>> standing = prepareLoadedMesh(mesh);
    ASSERT_GE(standing.size(), 2u);
    // A set counts a source vertex once, even when two pieces carry copies of it.
    std::set<int> covered;
    for (const eRef<eTriMesh>& piece : standing) {
        EXPECT_LE(skinOf(piece).getBones().count(), 60);
        eGeoSet* set = piece->getGeoSet();
        // The ribbon has no vertex with more than two links, so the first two counts must add up
        // to the whole set.
        EXPECT_EQ(set->influenceCounts[0] + set->influenceCounts[1], set->numVertices);
        piece->getModifier()->apply(set);
        for (int v = 0; v < set->numVertices; ++v) {
            const int source = int((*set->texCoords[0])[v].x);
            covered.insert(source);
            const ePoint4 p = (*set->points[0])[v];
            const ePoint4 q = expected[std::size_t(source)];
            EXPECT_TRUE(std::abs(p.x - q.x) < 1e-4f && std::abs(p.y - q.y) < 1e-4f &&
                        std::abs(p.z - q.z) < 1e-4f)
                << piece->getName().c_str() << " vertex " << v << " from " << source;
        }
    }
    // 70 rows of two vertices make 140.
    EXPECT_EQ(int(covered.size()), 140) << "every source vertex is drawn by some piece";
}

// The walk over a loaded scene and a plain loop over its meshes give the same pieces, each
// stripified, ordered for blending and given a material.
TEST_F(BoneSplitterTest, TheSceneWalkAndTheMeshLoopPrepareTheSamePieces) {
    // Each piece becomes one line of text. Missing strips or a missing material print as -1, so an
    // absent part shows up in the comparison without a null being read.
    auto describe = [this] {
        std::vector<std::string> lines;
        for (eTriMesh* piece : pieces()) {
            const eGeoSet& set = *piece->getGeoSet();
            lines.push_back(eString::format("%s bones %i vertices %i strips %i counts %i/%i/%i material %i",
                                            piece->getName().c_str(), skinOf(piece).getBones().count(),
                                            set.numVertices, set.strips ? set.strips->count : -1,
                                            set.influenceCounts[0], set.influenceCounts[1],
                                            set.influenceCounts[2],
                                            piece->getMaterial() ? piece->getMaterial()->layers.count() : -1)
                                .c_str());
        }
        return lines;
    };
    ribbon("ribbon", 70, true);
    prepareLoadedScene(root);
    // The text has to be taken here, since dropping the root below frees the walked pieces.
    const std::vector<std::string> walked = describe();

    root = nullptr;
    eTriMesh* mesh = ribbon("ribbon", 70, true);
    // The returned references are let go, and the pieces stay alive because the rig holds them.
    prepareLoadedMesh(mesh);
    const std::vector<std::string> looped = describe();

    ASSERT_EQ(walked.size(), 2u);
    EXPECT_EQ(walked, looped);
    EXPECT_EQ(rigChildren(), (std::vector<std::string>{"ribbon/0", "ribbon/1", "after"}));
    // Two equal lists would also match if both lacked strips, so their presence is checked
    // separately.
    for (const std::string& line : walked)
        EXPECT_EQ(line.find("strips -1"), std::string::npos) << line;
}

// Groups by their bone lists, triangle numbers from 0.
AssignList groupsOf(const std::vector<std::vector<int>>& boneSets) {
    // Group i starts with triangle i as its only triangle, which lets a test see from the triangle
    // lists which groups were joined.
    AssignList groups;
    for (std::size_t i = 0; i < boneSets.size(); ++i) {
        eRef<AssignBitmap> group(new AssignBitmap(int(i)));
        for (int bone : boneSets[i])
            group->addBone(bone);
        groups.push(group);
    }
    return groups;
}

TEST(BoneGroups, SubsetsJoinTheirContainerAndPartitionFillsToTheLimit) {
    // {1, 2} and {2, 1} both lie inside {1, 2, 3}, so the container keeps its own triangle 1 and
    // then gains 0 and 3. {7} shares nothing and stays alone.
    AssignList absorbed = groupsOf({{1, 2}, {1, 2, 3}, {7}, {2, 1}});
    absorbSubsets(absorbed);
    ASSERT_EQ(absorbed.count(), 2);
    EXPECT_EQ(absorbed[0]->boneCount, 3);
    EXPECT_EQ(absorbed[0]->triangles, (std::vector<int>{1, 0, 3})) << "the container takes the first place";
    EXPECT_EQ(absorbed[1]->triangles, (std::vector<int>{2}));

    // In the first case, bones 0-39 and 25-54 share 15, and 40 + 30 - 15 = 55 fits in 60. In the
    // last, the group of 50 could gain 8 bones from one candidate or 5 from the other. It takes
    // the 5 and reaches 55, after which the 8 would make 63 and must form a group of its own.
    // Taking the 8 first would have given 58 and 10.
    struct Case {
        const char* what;
        std::vector<std::vector<int>> sets;
        std::vector<int> finalCounts;
    } cases[] = {
        {"40 and 30 sharing 15 need 55", {range(0, 40), range(25, 30)}, {55}},
        {"40 and 30 sharing 20 add 10", {range(0, 40), range(20, 30)}, {50}},
        {"50 and 40 sharing none stay apart, largest first", {range(60, 40), range(0, 50)}, {50, 40}},
        {"the fewest added bones win", {range(0, 50), range(60, 8), range(45, 10)}, {55, 8}},
    };
    for (const Case& c : cases) {
        AssignList working = groupsOf(c.sets);
        AssignList final;
        // Partitioning moves the groups from the first list to the second, so working must be
        // empty afterwards.
        partitionBones(working, final, 60);
        std::vector<int> counts;
        for (int i = 0; i < final.count(); ++i)
            counts.push_back(final[i]->boneCount);
        EXPECT_EQ(counts, c.finalCounts) << c.what;
        EXPECT_TRUE(working.isEmpty()) << c.what;
    }
}

// Gives the refusals a suite name of their own while reusing the ribbon.
class BoneSplitterFatalTest : public BoneSplitterTest {};

TEST_F(BoneSplitterFatalTest, EachRefusalNamesTheMesh) {
    // Each case spoils one thing in a sound 61-bone ribbon of 122 vertices. spoil is a plain
    // function pointer, so its lambdas capture nothing, and extra references go into keep to stay
    // alive during the attempt. The numbers in the messages follow from the ribbon: valid bones
    // end at 60, index 4 belongs to triangle 4 / 3 = 1, and a triangle across two rows needs 2
    // bones, over a limit of 1.
    struct Case {
        const char* what;
        void (*spoil)(eTriMesh* mesh, std::vector<eRef<eRefCounter>>& keep);
        int maxPerPrimitive;
        std::string message;
    } cases[] = {
        {"pre-modifier",
         [](eTriMesh* mesh, std::vector<eRef<eRefCounter>>&) {
             static_cast<ePhyTriMesh*>(mesh->getModifier())->setInner(new ePhyTriMesh());
         },
         60, "BoneSplitter: pre modifier not supported.\n(mesh: level/rig/ribbon, preMod: ePhyTriMesh)."},
        {"linear",
         [](eTriMesh* mesh, std::vector<eRef<eRefCounter>>&) { mesh->getGeoSet()->indices = nullptr; }, 60,
         "BoneSplitter: linear geosets are not supported.\n(mesh: level/rig/ribbon.)"},
        {"shared set",
         [](eTriMesh* mesh, std::vector<eRef<eRefCounter>>& keep) { keep.emplace_back(mesh->getGeoSet()); },
         60, "BoneSplitter: something went wrong: gs->getRefCount() = 2.\n(mesh: level/rig/ribbon.)"},
        {"shared mesh", [](eTriMesh* mesh, std::vector<eRef<eRefCounter>>& keep) { keep.emplace_back(mesh); },
         60, "BoneSplitter: something went wrong: mesh->getRefCount() = 2.\n(mesh: level/rig/ribbon.)"},
        {"compiled",
         [](eTriMesh* mesh, std::vector<eRef<eRefCounter>>&) {
             mesh->getGeoSet()->packedVertices = eGeoSet::newPackedBlock(16);
         },
         60, "BoneSplitter: compiled.\n(mesh: level/rig/ribbon.)"},
        {"per primitive", [](eTriMesh*, std::vector<eRef<eRefCounter>>&) {}, 1,
         "level/rig/ribbon: mesh has max 2 bones per primitive, limit is 1."},
        {"collision box",
         [](eTriMesh* mesh, std::vector<eRef<eRefCounter>>&) {
             const float bounds[6] = {0, 0, 0, 1, 1, 1};
             mesh->setALBox(new eALBox(mesh, bounds));
         },
         60, "level/rig/ribbon: albox with skinning."},
        {"bone beyond the skin",
         [](eTriMesh* mesh, std::vector<eRef<eRefCounter>>&) {
             (*mesh->getGeoSet()->physique)[5].bone[0] = 61;
         },
         60, "level/rig/ribbon: vertex 5 uses bone 61 of a skin of 61 bones."},
        {"vertex beyond the set",
         [](eTriMesh* mesh, std::vector<eRef<eRefCounter>>&) { (*mesh->getGeoSet()->indices)[4] = 500; }, 60,
         "level/rig/ribbon: triangle 1 names vertex 500 of 122."},
        {"short array",
         [](eTriMesh* mesh, std::vector<eRef<eRefCounter>>&) { mesh->getGeoSet()->texCoords[0]->resize(3); },
         60, "level/rig/ribbon: the texture coordinates hold 3 of the set's 122 vertices."},
    };
    for (const Case& c : cases) {
        root = nullptr;
        // With 61 bones the mesh is over the limit of 60, so the splitter takes it up; 60 would be
        // left whole.
        eTriMesh* mesh = ribbon("ribbon", 61);
        // Declared inside the loop, so the extra references are dropped before the next case
        // builds its rig.
        std::vector<eRef<eRefCounter>> keep;
        c.spoil(mesh, keep);
        EXPECT_EQ(fatalMessage([&] { splitBones(root, 60, c.maxPerPrimitive); }), c.message) << c.what;
    }
}

} // namespace
