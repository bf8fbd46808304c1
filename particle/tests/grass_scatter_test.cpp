// The scatter gadget's fill step: each model's node carries the scatter's settings, keeps the copies
// packed in the order they were placed, shrinks to them and is ready to draw.
#include "engine/scene/nodes/simple_meshes.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "particle/grass_scatter.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

namespace {

// Drives the scatter's node handling directly, without terrain or config. The fixture registers
// two models with addInstance; createInstanceNode then gives a model a node with a fixed number of
// slots, placeCopy fills the slots from the front, and finishNodes cuts each node down to the
// filled ones and prepares it for drawing. The calls depend on that order: placing a copy for a
// model that has no node is fatal, as is placing more copies than there are slots.
eRef<eTriMesh> quadMesh(const char* name) {
    // Corners run in strip order, zigzag instead of around the edge. The quad stands upright, 10
    // wide and 20 high, with its foot at z = 0.
    const ePoint3 corners[4] = {ePoint3(-5, 0, 0), ePoint3(-5, 0, 20), ePoint3(5, 0, 0), ePoint3(5, 0, 20)};
    eRef<eTriMesh> mesh(new eTriMesh());
    mesh->setName(eString(name));
    mesh->setGeoSet(egeo::createStripQuad(corners, ePoint3(0, 0, 1)));
    return mesh;
}

// Builds a matrix with known elements rather than a true rotation. For turn 0.75 and scale 1.5 the
// diagonal starts with 1.125, the off-diagonal pair is -0.75 and 0.75, and the height scale is
// 1.5.
eMatrix4 copyAt(float x, float y, float turn, float scale) {
    eMatrix4 m = eMatrix4::identity();
    m[0][0] = m[1][1] = turn * scale;
    m[0][1] = -0.5f * scale;
    m[1][0] = 0.5f * scale;
    m[2][2] = scale;
    m[3][0] = x, m[3][1] = y;
    return m;
}

// Holds one grass and one flower model with different settings, so that a mix-up between the two
// shows.
class GrassScatterFill : public ::testing::Test, private QuietFatalReports {
protected:
    void SetUp() override {
        // A corner and two edge vectors: the area runs from -100 to 100 in x and from -50 to 50 in
        // y. The last component is 1 for the point and 0 for the directions.
        scatter->setArea(ePoint4(-100, -50, 0, 1), ePoint4(200, 0, 0, 0), ePoint4(0, 100, 0, 0));
        scatter->setDegradation(800.0f, 300.0f);
        // The returned index is the handle for the later calls; here the grass gets 0 and the
        // flower 1.
        grass = scatter->addInstance(eString("tuft"), 4.0f, 0.5f, true);
        flower = scatter->addInstance(eString("poppy"), 6.0f, 2.0f, false);
    }

    eRef<eGrassScatter> scatter{new eGrassScatter()};
    int grass = -1;
    int flower = -1;
};

TEST_F(GrassScatterFill, EachModelsNodeCarriesTheScattersSettings) {
    eRef<eGroup> parent(new eGroup(eString("env")));
    eRef<eTriMesh> tuft = quadMesh("tuft"), poppy = quadMesh("poppy");
    eMultiTransform* grassNode = scatter->createInstanceNode(grass, tuft.get(), 10, parent.get());
    // Without a parent the node stays unattached, and the scatter's instance keeps hold of it.
    eMultiTransform* flowerNode = scatter->createInstanceNode(flower, poppy.get(), 4);

    // The tag doubles as the model's index, which the last check in the loop uses to look the node
    // up again.
    const struct {
        eMultiTransform* node;
        eTriMesh* mesh;
        const char* name;
        int tag;
        float sway;
        eGroup* parent;
    } cases[] = {{grassNode, tuft.get(), "mx: tuft", 0, 0.5f, parent.get()},
                 {flowerNode, poppy.get(), "mx: poppy", 1, 2.0f, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.node, nullptr);
        EXPECT_EQ(c.node->getName(), c.name);
        ASSERT_EQ(c.node->childCount(), 1);
        EXPECT_EQ(c.node->child(0), c.mesh);
        EXPECT_EQ(c.node->getTag(), c.tag);
        EXPECT_EQ(c.node->getSwayFactor(), c.sway);
        EXPECT_EQ(c.node->getFadeStart(), 800.0f);
        EXPECT_EQ(c.node->getFadeRange(), 300.0f);
        EXPECT_EQ(c.node->getTexGenOrigin(), ePoint4(-100, -50, 0, 1));
        EXPECT_EQ(c.node->getTexGenU(), ePoint4(200, 0, 0, 0));
        EXPECT_EQ(c.node->getTexGenV(), ePoint4(0, 100, 0, 0));
        EXPECT_EQ(c.node->getParent(), c.parent);
        EXPECT_EQ(scatter->instance(c.tag).node.get(), c.node);
    }
    // Room for a whole pass, every entry the identity until a copy is placed.
    EXPECT_EQ(grassNode->getInstanceCount(), 10);
    // Index 9 is the last of the 10 slots.
    EXPECT_EQ(grassNode->getInstance(9), eMatrix4::identity());
}

TEST_F(GrassScatterFill, FinishingKeepsThePlacedCopiesInOrderAndPreparesTheNodes) {
    eRef<eTriMesh> tuft = quadMesh("tuft"), poppy = quadMesh("poppy");
    // These references keep the nodes at hand for the checks after finishNodes.
    eRef<eMultiTransform> grassNode(scatter->createInstanceNode(grass, tuft.get(), 10));
    eRef<eMultiTransform> flowerNode(scatter->createInstanceNode(flower, poppy.get(), 4));
    // Values the packing keeps exactly, and one it rounds and clamps (2.5 is beyond the matrix range).
    const eMatrix4 copies[] = {copyAt(10, 20, 1.0f, 1.0f), copyAt(-64, 30, 0.75f, 1.5f),
                               copyAt(3, -1000.5f, 1.0f, 2.5f)};
    for (const eMatrix4& m : copies)
        scatter->placeCopy(grass, m);
    // The grass node shrinks here from 10 slots to the 3 that were filled.
    scatter->finishNodes();

    EXPECT_EQ(scatter->instance(grass).placedCount, 3);
    ASSERT_EQ(grassNode->getInstanceCount(), 3);
    for (int i = 0; i < 3; ++i) {
        // Packing the source again gives the expected bytes, so the check covers order and
        // placement without repeating the packing rules.
        const ePackedTransform expected = ePackedTransform::pack(copies[i]);
        const ePackedTransform& stored = grassNode->packedInstance(i);
        for (int k = 0; k < 9; ++k)
            EXPECT_EQ(stored.rotationScale[k], expected.rotationScale[k]) << "copy " << i << " element " << k;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(stored.position[k], expected.position[k]) << "copy " << i << " axis " << k;
    }
    // The second copy survives packing without loss, so whole matrices can be compared.
    EXPECT_EQ(grassNode->getInstance(1), copies[1]);
    // Element 8 is the height scale: 2.5 does not fit and is held at 127, the largest signed byte.
    EXPECT_EQ(grassNode->packedInstance(2).rotationScale[8], 127);
    // The half unit of -1000.5 is lost in packing.
    EXPECT_EQ(grassNode->getInstance(2)[3][1], -1000.0f);
    // A model with no copies keeps none.
    EXPECT_EQ(flowerNode->getInstanceCount(), 0);

    // Ready to draw: instanced geometry, a frozen bound over the copies and the node's own material.
    for (eMultiTransform* node : {grassNode.get(), flowerNode.get()}) {
        auto* mesh = static_cast<eTriMesh*>(node->child(0));
        EXPECT_TRUE(mesh->getGeoSet()->flags & eGeoSet::INSTANCED) << node->getName();
        EXPECT_TRUE(node->hasFlags(eNode::STATIC_BOUND)) << node->getName();
        EXPECT_NE(node->getMaterial(), nullptr) << node->getName();
    }
    // The copies lie between y = 30 and about y = -1000, so a sphere around them needs a radius of
    // at least 515. A bound over the small quad alone would fail.
    EXPECT_GT(grassNode->getBound().radius, 500.0f);
}

TEST_F(GrassScatterFill, CopiesBeyondTheRoomOrWithoutANodeAreFatal) {
    eRef<eTriMesh> tuft = quadMesh("tuft");
    // Room for a single copy: the first placement takes slot 0 and the second asks for slot 1.
    eRef<eMultiTransform> node(scatter->createInstanceNode(grass, tuft.get(), 1));
    scatter->placeCopy(grass, copyAt(0, 0, 1.0f, 1.0f));
    EXPECT_EQ(fatalMessage([&] { scatter->placeCopy(grass, copyAt(1, 1, 1.0f, 1.0f)); }),
              "eMultiTransform 'mx: tuft': instance 1 set, but the node has 1.");
    // The flower is registered but was never given a node.
    EXPECT_NE(fatalMessage([&] {
                  scatter->placeCopy(flower, copyAt(1, 1, 1.0f, 1.0f));
              }).find("'poppy' has no node"),
              std::string::npos);
}

} // namespace
