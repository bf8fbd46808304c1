#include "engine/scene/geometry/tests/geometry_test_support.h"
#include "engine/scene/nodes/fog_env.h"
#include "lang/registration.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Registration is once a process, so it runs in a child.
TEST(NodeClasses, TheFogBindsToItsRowOfTheClassTable) {
    auto registerAndCheck = [] {
        // Tests before this one may have registered the classes already.
        registerSceneClasses();
        std::exit(TypeInfo::getTypeInfo(0x3F800002) == &eFogEnv::typeInfo ? 0 : 2);
    };
    EXPECT_EXIT(registerAndCheck(), ::testing::ExitedWithCode(0), "");
}
