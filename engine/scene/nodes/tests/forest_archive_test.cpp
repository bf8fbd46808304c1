// A forest stores and loads as a group: its trees are made again when a level starts, and its
// collision cylinder comes back as a child that building the collision again takes up.
#include "engine/material/material.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/cyl_node.h"
#include "engine/scene/nodes/forest.h"
#include "engine/scene/nodes/procedural_quads.h"

namespace {

class ForestArchive : public SceneTest {};

TEST_F(ForestArchive, AForestComesBackAsAGroupWithItsCylinder) {
    eRef<eScene> scene(new eScene);
    eRef<eForest> forest(new eForest);
    forest->setName(eString("grove"));
    forest->attachChild(createQuadMesh(new eMaterial, "leaf",
                                       createQuadGeoSet(20.0f, 20.0f, ePoint4(-10, -10, 0, 0), false)));
    forest->setTreeCount(3);
    forest->setupCollision(true);
    scene->attachChild(forest);
    std::vector<std::uint8_t> bytes = archiveBytes(scene, 177);

    eRef<eRefCounter> read = readArchive(bytes);
    ASSERT_TRUE(read->isKindOf(&eScene::typeInfo));
    auto* again = static_cast<eForest*>(findNode(static_cast<eScene*>(read.get()), &eForest::typeInfo));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getName(), "grove");
    EXPECT_EQ(again->getTreeCount(), 0);
    ASSERT_EQ(again->childCount(), 2);
    EXPECT_EQ(again->child(1)->getName(), "#forest collision xform");
    auto* cylinder = static_cast<eCylNode*>(findNode(again, &eCylNode::typeInfo));
    ASSERT_NE(cylinder, nullptr);
    EXPECT_FLOAT_EQ(cylinder->radius(), 0.1f) << "the shape comes back with the archive";
    EXPECT_FLOAT_EQ(cylinder->height(), 1.0f);
    again->setTreeCount(1);
    again->setupCollision(true);
    EXPECT_EQ(again->collisionNode(), cylinder);
    // Building the collision again keeps it.
    EXPECT_FLOAT_EQ(cylinder->radius(), 0.1f);
    EXPECT_FLOAT_EQ(cylinder->height(), 1.0f);
    EXPECT_EQ(again->childCount(), 2);
}

} // namespace
