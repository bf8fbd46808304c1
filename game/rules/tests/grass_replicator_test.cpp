/*
 * Exercises eGrassReplicator on a small scene built afresh for each test. The fixture attaches the
 * meshes and the transform, a test calls replicate() once per scene, and then reads the result
 * back through child order, names, local positions and flags. Since the layers are appended behind
 * the children that were there before, the tests find them by index, so the order in which SetUp
 * creates the nodes is part of what they rely on.
 */
#include "engine/material/material.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"
#include "game/rules/grass_replicator.h"
#include "game/rules/tests/gadget_test_support.h"

#include <string>
#include <vector>

namespace {

// A field holding two grass meshes (one named in capitals) with a rock between them, a flower
// named with an at sign and a transform named so; and grass at the top of the scene.
class Grass : public SceneFixture {
protected:
    // The five nodes under the field take child indexes 0 to 4 in this order, so the first layer
    // is found at index 5. A node added here shifts that number in the tests below.
    void SetUp() override {
        SceneFixture::SetUp();
        field = place("field", 100.0f, 0.0f);
        grassA = mesh("+trawa_a", field);
        rock = mesh("rock", field);
        grassB = mesh("+TRAWA_b", field);
        flower = mesh("flower@1", field);
        marked = place("sign@post", 0.0f, 0.0f, field);
        looseGrass = mesh("+trawa_loose", scene.get());
    }
    eTriMesh* mesh(const char* name, eGroup* parent) {
        return new eTriMesh(eString(name), parent, nullptr, -10.0f, -10.0f, 0.0f, 10.0f, 10.0f, 5.0f);
    }
    std::vector<std::string> childNames(eGroup* group) {
        std::vector<std::string> names;
        for (int i = 0; i < group->childCount(); ++i)
            names.push_back(group->child(i)->getName().c_str());
        return names;
    }
    // The replicator lives for one call, so the layer count and the step are set anew before each
    // replication.
    void replicate(int layers, float step) {
        eGrassReplicator replicator;
        replicator.numReplicatedLayers = layers;
        replicator.step = step;
        replicator.replicate(scene);
    }

    eTransform* field = nullptr;
    eTriMesh* grassA = nullptr;
    eTriMesh* rock = nullptr;
    eTriMesh* grassB = nullptr;
    eTriMesh* flower = nullptr;
    eTransform* marked = nullptr;
    eTriMesh* looseGrass = nullptr;
};

TEST_F(Grass, LayersFollowTheirParentsChildrenInMeshOrderLayerOneFirst) {
    struct Case {
        int layers;
        float step;
        std::vector<std::string> added;
    };
    // The height in a layer's name has one decimal and is right-aligned to five characters: 10
    // gives " 10.0" and 7.25 gives "  7.2". The name is therefore rounded, while the position is
    // checked below against the exact step.
    const Case cases[] = {
        {0, 10.0f, {}},
        {2,
         10.0f,
         {"+trawa_a - layer +  10.0", "+trawa_a - layer +  20.0", "+TRAWA_b - layer +  10.0",
          "+TRAWA_b - layer +  20.0"}},
        {1, 7.25f, {"+trawa_a - layer +   7.2", "+TRAWA_b - layer +   7.2"}},
        {1, -2.5f, {"+trawa_a - layer +  -2.5", "+TRAWA_b - layer +  -2.5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.layers << " layers of " << c.step);
        // Layers stay in the scene once added, so each case drops the scene and builds a new one,
        // the first case included.
        TearDown();
        SetUp();
        replicate(c.layers, c.step);
        std::vector<std::string> expected = {"+trawa_a", "rock", "+TRAWA_b", "flower@1", "sign@post"};
        expected.insert(expected.end(), c.added.begin(), c.added.end());
        EXPECT_EQ(childNames(field), expected);
        for (int i = 5; i < field->childCount(); ++i) {
            auto* layer = static_cast<eTransform*>(field->child(i));
            ASSERT_TRUE(layer->isKindOf(&eTransform::typeInfo));
            // With two layers the indexes 5, 6, 7, 8 give the numbers 1, 2, 1, 2. With no layers
            // the field has five children and the loop never reaches this remainder by zero.
            const int number = (i - 5) % c.layers + 1;
            EXPECT_EQ(layer->getLocalSRP().position, ePoint3(0.0f, 0.0f, float(number) * c.step));
            ASSERT_EQ(layer->childCount(), 1);
            eNode* copy = layer->child(0);
            EXPECT_TRUE(copy->isKindOf(&eTriMesh::typeInfo));
            EXPECT_NE(copy, grassA);
            EXPECT_NE(copy, grassB);
            EXPECT_EQ(copy->getName(), i - 5 < c.layers ? grassA->getName() : grassB->getName());
        }
        // The top of the scene holds the field, the loose grass and that grass's own layers: 2
        // nodes for no layers, 4 for two.
        EXPECT_EQ(childNames(scene.get()).size(), std::size_t(1 + c.layers) + 1);
    }
}

TEST_F(Grass, GrassStopsCollidingAndAtSignedGeometryIsPinnedEvenWithoutLayers) {
    const std::uint32_t rockPasses = rock->getFlags() & eNode::DRAW_PASSES;
    replicate(0, 10.0f);
    for (eTriMesh* grass : {grassA, grassB, looseGrass}) {
        SCOPED_TRACE(grass->getName().c_str());
        EXPECT_FALSE(grass->isCollidable());
        EXPECT_EQ(grass->getALBox(), nullptr);
    }
    EXPECT_TRUE(rock->isCollidable());
    EXPECT_NE(rock->getALBox(), nullptr);
    EXPECT_FALSE(rock->hasFlags(eNode::MATERIAL_LOCKED));
    EXPECT_EQ(rock->getFlags() & eNode::DRAW_PASSES, rockPasses);

    EXPECT_EQ(flower->getFlags() & eNode::DRAW_PASSES, eNode::DRAW_PASS_1);
    EXPECT_TRUE(flower->hasFlags(eNode::MATERIAL_LOCKED));
    EXPECT_TRUE(flower->isCollidable());
    // The at sign counts for geometry alone; a plain transform with one in its name stays
    // unlocked.
    EXPECT_FALSE(marked->hasFlags(eNode::MATERIAL_LOCKED));
}

TEST_F(Grass, ALockedGeometryRefusesALaterMaterial) {
    replicate(1, 10.0f);
    eRef<eMaterial> material = new eMaterial;
    flower->setMaterial(material);
    EXPECT_EQ(flower->getMaterial(), nullptr);
    EXPECT_EQ(flower->getFlags() & eNode::DRAW_PASSES, eNode::DRAW_PASS_1);
}

TEST_F(Grass, CopiesOfGrassDoNotCollideEither) {
    // Index 5 is the first layer of the first grass mesh, and its single child is the copy.
    replicate(1, 10.0f);
    auto* layer = static_cast<eTransform*>(field->child(5));
    EXPECT_FALSE(layer->child(0)->isCollidable());
}

} // namespace
