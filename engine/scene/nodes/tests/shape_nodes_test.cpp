#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/nodes/cyl_node.h"
#include "lang/cloner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

class ShapeNodes : public SceneTest {};

TEST_F(ShapeNodes, ShapesComeBackFromTheArchiveAndFromClones) {
    eRef<eCylNode> cylinder(new eCylNode(2.5f, 7.0f));
    eRef<eCylNode> cylinderAgain = roundTrip(cylinder.get(), 177);
    EXPECT_FLOAT_EQ(cylinderAgain->radius(), 2.5f);
    EXPECT_FLOAT_EQ(cylinderAgain->height(), 7.0f);
    eRef<eSphNode> sphere(new eSphNode(4.0f));
    eRef<eSphNode> sphereAgain = roundTrip(sphere.get(), 177);
    EXPECT_EQ(sphereAgain->getTypeInfo()->classId(), 0x0101F34Bu);
    EXPECT_FLOAT_EQ(sphereAgain->radius(), 4.0f);

    eCloner cloner;
    eRef<eSphNode> copy(static_cast<eSphNode*>(sphere->clone(cloner)));
    EXPECT_FLOAT_EQ(copy->radius(), 4.0f);
    EXPECT_TRUE(copy->hasFlags(eNode::DRAW_PASS_3));
}

TEST_F(ShapeNodes, BoxesAndBoundsFollowTheShape) {
    eRef<eCylNode> cylinder(new eCylNode(3.0f, 8.0f));
    EXPECT_EQ(cylinder->getLocalBox().minimum.z, 0.0f);
    EXPECT_EQ(cylinder->getLocalBox().maximum.x, 3.0f);
    EXPECT_EQ(cylinder->getLocalBox().maximum.z, 8.0f);
    cylinder->computeBound();
    EXPECT_FLOAT_EQ(cylinder->getBound().centre.z, 4.0f);
    EXPECT_FLOAT_EQ(cylinder->getBound().radius, std::sqrt(18.0f + 16.0f));
    eRef<eSphNode> sphere(new eSphNode(5.0f));
    EXPECT_EQ(sphere->getLocalBox().minimum.z, -5.0f);
    sphere->computeBound();
    EXPECT_FLOAT_EQ(sphere->getBound().radius, 5.0f);
}

TEST_F(ShapeNodes, DumpsShowTheShapeAndTheMissingMaterial) {
    eRef<eCylNode> cylinder(new eCylNode(2.0f, 6.5f));
    std::ostringstream cyl;
    cylinder->dump(cyl, 2);
    EXPECT_EQ(cyl.str().substr(0, 11), "  + CylNode");
    EXPECT_NE(cyl.str().find("\n   radius : 2 height : 6.5\n       NULL material \n"), std::string::npos)
        << cyl.str();
    eRef<eSphNode> sphere(new eSphNode(1.5f));
    std::ostringstream sph;
    sphere->dump(sph, 0);
    EXPECT_NE(sph.str().find("+ SphNode"), std::string::npos);
    EXPECT_NE(sph.str().find("\n radius : 1.5\n"), std::string::npos) << sph.str();
}

} // namespace
