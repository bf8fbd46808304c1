/*
 * Checks that the instance container is registered as a gadget type but that its type's create()
 * gives null.
 */
#include "script/runtime/gadgets/instance_container.h"
#include "script/runtime/interpreter/tests/runtime_test_support.h"

#include <gtest/gtest.h>

namespace {

class eTestContainer : public eInstanceContainer {};

TEST(InstanceContainer, StartsAtZeroAndIsNeverMadeByItsFactory) {
    registerRuntimeTestClasses();
    const eTypeInfo* type = TypeInfo::getTypeInfo(0x018BA2D0);
    ASSERT_EQ(type, &eInstanceContainer::typeInfo);
    EXPECT_EQ(type->create(), nullptr);
    // An empty subclass gives the test an instance, since the factory makes none.
    eRef<eTestContainer> container(new eTestContainer);
    EXPECT_EQ(container->memoryUsed, 0);
    EXPECT_TRUE(container->isKindOf(&Gadget::typeInfo));
}

} // namespace
