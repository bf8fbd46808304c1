#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/nodes/geo_edge.h"
#include "engine/scene/nodes/mesh_classes.h"
#include "engine/scene/nodes/modifier.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/registration.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Registration is once a process, so it runs in a child.
TEST(MeshClasses, BindToTheirRowsOfTheClassTable) {
    auto registerAndCheck = [] {
        // Tests before this one may have registered the classes already.
        registerSceneClasses();
        bool bound = TypeInfo::getTypeInfo(0x4004) == &eModifier::typeInfo &&
                     eModifier::typeInfo.create() == nullptr &&
                     TypeInfo::getTypeInfo(0x3005) == &eTriMesh::typeInfo &&
                     TypeInfo::getTypeInfo(0x34567FE) == &eGeoEdge::typeInfo;
        std::exit(bound ? 0 : 2);
    };
    EXPECT_EXIT(registerAndCheck(), ::testing::ExitedWithCode(0), "");
}
