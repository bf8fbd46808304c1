#include "engine/scene/geometry/aabb_tree.h"
#include "engine/scene/geometry/geo_array.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/geometry/geometry_classes.h"
#include "lang/core_classes.h"
#include "lang/registration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// The class table takes the geometry classes at their rows: ids, names and parents as the table
// gives them. Registration is once a process, so it runs in a child.
namespace {

[[noreturn]] void registerAndCheck() {
    // Other tests of this program may have registered the table before the child was made.
    if (!ClassTable::isRegistered()) {
        ClassTable::bind(coreClassRegistrations());
        ClassTable::bind(geometryClassRegistrations());
        ClassTable::registerAll();
    }
    struct Case {
        std::uint32_t id;
        const eTypeInfo* record;
    } cases[] = {
        {0x3004, &eGeoSet::typeInfo},
        {0xEEEEEEE0, &eGeoArray<ushort>::typeInfo},
        {0xEEEEEEE3, &eGeoArray<ePoint4>::typeInfo},
        {0xEEEEEEDF, &e3fXArray::typeInfo},
        {0xEEEEEEE5, &eGeoArray<ePhyVertex>::typeInfo},
        {0xEEEEEEE4, &eAABBTree::typeInfo},
        {0xEEEEEEE6, &eTriangleRefArray::typeInfo},
    };
    for (const Case& c : cases)
        if (TypeInfo::getTypeInfo(c.id) != c.record)
            std::exit(2);
    if (!e3fXArray::typeInfo.isDerivedFrom(&eGeoArray<ePoint4>::typeInfo))
        std::exit(4);
    if (std::string(eAABBTree::typeInfo.name()) != "eGeoArray<eABB>")
        std::exit(5);
    std::exit(0);
}

} // namespace

TEST(GeometryClasses, BindToTheirRowsOfTheClassTable) {
    // A fresh process: tests run before this one may have registered the table already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(registerAndCheck(), ::testing::ExitedWithCode(0), "");
}
