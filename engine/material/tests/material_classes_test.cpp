#include "engine/material/bitmap.h"
#include "engine/material/ifl_bitmap.h"
#include "engine/material/material.h"
#include "engine/material/material_classes.h"
#include "lang/core_classes.h"
#include "lang/registration.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The class table takes the material classes at their rows: ids, names and parents as the table
// gives them. Registration is once a process, so it runs in a child, which first forgets the
// classes the earlier tests of the process registered.
namespace {

[[noreturn]] void registerAndCheck() {
    ClassTable::release();
    ClassTable::bind(coreClassRegistrations());
    ClassTable::bind(materialClassRegistrations());
    ClassTable::registerAll();
    struct Case {
        std::uint32_t id;
        const eTypeInfo* record;
    } cases[] = {
        {0x1001, &eBitmap::typeInfo},        {0x1003, &eMaterial::typeInfo},
        {0x1002, &eTexture::typeInfo},       {0x1004, &eTexTransform::typeInfo},
        {0x1005, &eMaterialState::typeInfo}, {0x09021714, &eShaderData::typeInfo},
    };
    for (const Case& c : cases)
        if (TypeInfo::getTypeInfo(c.id) != c.record)
            std::exit(2);
    eObject* material = TypeInfo::getTypeInfo(0x1003)->create();
    if (!material || !material->isKindOf(&eMaterial::typeInfo))
        std::exit(3);
    delete material;
    if (!eIflBitmap::typeInfo.isDerivedFrom(&eBitmap::typeInfo))
        std::exit(4);
    std::exit(0);
}

} // namespace

TEST(MaterialClasses, BindToTheirRowsOfTheClassTable) {
    EXPECT_EXIT(registerAndCheck(), ::testing::ExitedWithCode(0), "");
}
