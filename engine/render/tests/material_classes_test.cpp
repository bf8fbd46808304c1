/*
 * Binds four groups of class registrations to the class table, registers them together and turns
 * the first mismatch into a process exit code. The gtest exit test runs that function in a child
 * process and accepts only code 0. Each kind of failure has its own code: 2 for an id lookup, 3
 * for creation by id, 4 for a parent link.
 */
#include "engine/render/material.h"
#include "engine/render/material_classes.h"
#include "engine/render/render_classes.h"
#include "engine/scene/fog_env.h"
#include "engine/scene/geo_array.h"
#include "engine/scene/geo_set.h"
#include "engine/scene/geometry_classes.h"
#include "lang/core_classes.h"
#include "lang/registration.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The class table takes the material and geometry classes at their rows: ids, names and parents
// as the table gives them. Registration is once a process, so it runs in a child.
namespace {

[[noreturn]] void registerAndCheck() {
    ClassTable::bind(coreClassRegistrations());
    ClassTable::bind(renderClassRegistrations());
    ClassTable::bind(materialClassRegistrations());
    ClassTable::bind(geometryClassRegistrations());
    ClassTable::registerAll();
    struct Case {
        std::uint32_t id;
        const eTypeInfo* record;
    } cases[] = {
        {0x1003, &eMaterial::typeInfo},
        {0x1002, &eTexture::typeInfo},
        {0x1004, &eTexTransform::typeInfo},
        {0x1005, &eMaterialState::typeInfo},
        {0x09021714, &eShaderData::typeInfo},
        {0x3004, &eGeoSet::typeInfo},
        {0xEEEEEEE0, &eGeoArray<ushort>::typeInfo},
        {0xEEEEEEE3, &eGeoArray<ePoint4>::typeInfo},
        {0xEEEEEEDF, &e3fXArray::typeInfo},
        {0x3F800002, &eFogEnv::typeInfo},
    };
    // Records are compared by address, so an id must lead to the class's own static record, not an
    // equal copy.
    for (const Case& c : cases)
        if (TypeInfo::getTypeInfo(c.id) != c.record)
            std::exit(2);
    eObject* material = TypeInfo::getTypeInfo(0x1003)->create();
    // The null test comes first because isKindOf is called through the new object.
    if (!material || !material->isKindOf(&eMaterial::typeInfo))
        std::exit(3);
    delete material;
    if (!e3fXArray::typeInfo.isDerivedFrom(&eGeoArray<ePoint4>::typeInfo))
        std::exit(4);
    std::exit(0);
}

} // namespace

TEST(MaterialAndGeometryClasses, BindToTheirRowsOfTheClassTable) {
    EXPECT_EXIT(registerAndCheck(), ::testing::ExitedWithCode(0), "");
}
