#include "engine/scene/aabb_tree.h"
#include "engine/scene/mesh_classes.h"
#include "engine/scene/modifier.h"
#include "lang/core_classes.h"
#include "lang/registration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// Registration is once a process, so it runs in a child.
TEST(MeshClasses, BindToTheirRowsOfTheClassTable) {
    auto registerAndCheck = [] {
        // Tests before this one may have registered the scene's classes, mesh classes among them.
        if (!ClassTable::isRegistered()) {
            ClassTable::bind(coreClassRegistrations());
            ClassTable::bind(meshClassRegistrations());
            ClassTable::registerAll();
        }
        bool bound = TypeInfo::getTypeInfo(0xEEEEEEE4) == &eAABBTree::typeInfo &&
                     TypeInfo::getTypeInfo(0xEEEEEEE6) == &eTriangleRefArray::typeInfo &&
                     std::string(eAABBTree::typeInfo.name()) == "eGeoArray<eABB>" &&
                     TypeInfo::getTypeInfo(0x4004) == &eModifier::typeInfo &&
                     eModifier::typeInfo.create() == nullptr;
        std::exit(bound ? 0 : 2);
    };
    EXPECT_EXIT(registerAndCheck(), ::testing::ExitedWithCode(0), "");
}
