#include "engine/build/optimize.h"
#include "engine/material/material.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class OptimizeTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        root = new eGroup(eString("forest"));
        material = new eMaterial();
    }

    // A triangle list of one triangle from (x, 0, 0) to (x + size, size, size).
    eTriMesh* mesh(eGroup* parent, const char* name, float x, float size = 1.0f) {
        auto* m = new eTriMesh(eString(name), parent, material, 0, 0, 0, 1, 1, 1);
        eRef<eGeoSet> set(new eGeoSet());
        set->flags = eGeoSet::POSITIONS;
        set->numVertices = 3;
        set->points[0] = new e3fXArray(3);
        set->points[0]->data[0] = ePoint4(x, 0, 0, 1);
        set->points[0]->data[1] = ePoint4(x + size, 0, 0, 1);
        set->points[0]->data[2] = ePoint4(x, size, size, 1);
        set->indices = new eGeoArray<ushort>(3);
        for (int i = 0; i < 3; ++i)
            set->indices->data[i] = ushort(i);
        m->geoSet = set;
        m->invalidateBox();
        return m;
    }

    std::vector<std::string> childNames(eGroup* group) const {
        std::vector<std::string> names;
        for (int i = 0; i < group->childCount(); ++i)
            names.push_back(group->child(i)->getName().c_str());
        return names;
    }

    std::string optimize(float sizeLimit, bool flattenAll = false) {
        return stdoutOf([&] { optimizeGroup(root, false, sizeLimit, flattenAll, false); });
    }

    eRef<eGroup> root;
    eRef<eMaterial> material;
};

TEST_F(OptimizeTest, CloseMeshesOfOneMaterialMergeWithinTheSizeLimit) {
    struct Case {
        float sizeLimit;
        std::vector<std::string> children;
    };
    // Together the two span 10 units along x.
    for (const Case& c : {Case{100.0f, {"a + b"}}, Case{5.0f, {"a", "b"}}}) {
        SetUp();
        mesh(root, "a", 0, 1);
        mesh(root, "b", 9, 1);
        std::string said = optimize(c.sizeLimit);
        std::vector<std::string> names = childNames(root);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.children) << c.sizeLimit;
        EXPECT_TRUE(contains(said, std::to_string(c.children.size() == 1 ? 1 : 0) + " combined meshes"))
            << said;
    }
}

TEST_F(OptimizeTest, MergedGeometryIsTheSumOfBoth) {
    mesh(root, "a", 0);
    mesh(root, "b", 2);
    optimize(100);
    ASSERT_EQ(root->childCount(), 1);
    const eGeoSet* set = static_cast<eTriMesh*>(root->child(0))->getGeoSet();
    EXPECT_EQ(set->numVertices, 6);
    EXPECT_EQ(set->indices->count, 6);
    EXPECT_EQ(set->indices->data[5], 5);
}

TEST_F(OptimizeTest, MeshesThatMustStayApartAreNeverMerged) {
    mesh(root, "a", 0);
    mesh(root, "naviMesh01", 1);
    mesh(root, "wall_debris", 2);
    eTriMesh* other = mesh(root, "unlit", 3);
    other->setMaterial(new eMaterial());
    optimize(100);
    EXPECT_EQ(root->childCount(), 4);
}

TEST_F(OptimizeTest, TransformsAreBakedAndEmptyGroupsRemovedButPlusGroupsKept) {
    auto* moved = new eTransform(eString("moved"), root);
    moved->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(100, 0, 0)));
    eTriMesh* inside = mesh(moved, "inside", 0);
    new eGroup(eString("empty"), root);
    new eGroup(eString("+kept"), root);
    std::string said = optimize(100);
    EXPECT_EQ(inside->getParent(), root.get());
    EXPECT_EQ(inside->getGeoSet()->points[0]->data[0].x, 100.0f) << "in the group's space now";
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"inside", "+kept"})) << "non-groups first";
    EXPECT_TRUE(contains(said, "2 groups removed\n")) << said;
}

TEST_F(OptimizeTest, AGroupThatCannotCollapseGetsANestedPass) {
    auto* shared = new eTransform(eString("shared"), root);
    eRef<eNode> secondOwner(shared);
    mesh(shared, "x", 0);
    mesh(shared, "y", 1);
    mesh(root, "z", 0);
    std::string said = optimize(100);
    ASSERT_EQ(shared->getParent(), root.get()) << "the group stays";
    EXPECT_EQ(childNames(shared), (std::vector<std::string>{"x + y"})) << "merged within the group";
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"z", "shared"}));
    EXPECT_TRUE(contains(said, "1 combined meshes")) << "the nested pass counts: " << said;
}

class StillModifier final : public eModifier {
public:
    void apply(eGeoSet*) override { ++applied; }
    int applied = 0;
};

TEST_F(OptimizeTest, ModifiedMeshesStayUnlessEverythingIsFlattened) {
    auto* group = new eGroup(eString("group"), root);
    eTriMesh* skinned = mesh(group, "skinned", 0);
    // Held, since the flattening pass combines it into another mesh and lets it go.
    eRef<eTriMesh> keep(skinned);
    eRef<StillModifier> modifier(new StillModifier());
    skinned->modifier = modifier.get();
    mesh(group, "plain", 1);
    optimize(100);
    EXPECT_EQ(skinned->getParent(), group);
    EXPECT_EQ(modifier->applied, 0);

    std::string said = optimize(100, true);
    EXPECT_EQ(modifier->applied, 1);
    EXPECT_FALSE(skinned->getModifier());
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"plain + skinned"}));
    EXPECT_TRUE(contains(said, "0 groups removed\n0 combined meshes\n"))
        << "the second pass's counters: " << said;
}

TEST_F(OptimizeTest, DummyEnvironmentsSplitByTheirChildrensSuffixes) {
    auto* dummy = new eEnvironment(eString("#dummy_env"), root);
    new eGroup(eString("+tree@oak"), dummy);
    new eGroup(eString("+tree@pine"), dummy);
    optimize(100);
    ASSERT_EQ(root->childCount(), 2);
    std::vector<std::string> names = childNames(root);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"#dummy_env@oak", "#dummy_env@pine"}));
    EXPECT_EQ(childNames(dummy), (std::vector<std::string>{"+tree@pine"}))
        << "the last child stays in the first";
}

TEST_F(OptimizeTest, TheOrderIsTheSameForEqualChildren) {
    // Children that compare equal keep their order, run after run.
    for (const char* name : {"p", "q", "r", "s"})
        new eGroup(eString((std::string("+") + name).c_str()), root);
    optimize(100);
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"+p", "+q", "+r", "+s"}));
}

} // namespace
