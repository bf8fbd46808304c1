/*
 * Checks a type record that is filled at run time. Deriving takes over the identity of a class and
 * makes that class the parent; the record then carries a property table of its own, and a lookup
 * that misses there goes on to the parent's static fields. Lookups starting at the class do not
 * see the added entries.
 */
#include "lang/core_classes.h"
#include "lang/dynamic_type_info.h"
#include "lang/object.h"
#include "lang/type_property.h"

#include <gtest/gtest.h>

namespace {

// A static class with one published field: entry 0 holds the class attributes, the
// record points at entry 1.
eTypeProperty staticTable[2];
constinit eTypeInfo eTuned{"eTestTuned", 0x7E574001, &eRefCounter::typeInfo, eCreate<eRefCounter>,
                           noMsgHandler, 0,          &staticTable[1],        1};

TEST(DynamicTypeInfo, DerivesFromAClassAndAddsItsOwnProperties) {
    staticTable[1].kind = PROPERTY_DATA;
    staticTable[1].type = PROPERTY_FLOAT;
    staticTable[1].name = eString("_speed");

    eDynamicTypeInfo dynamic;
    EXPECT_EQ(dynamic.classId(), 0u);
    EXPECT_EQ(dynamic.propertyCount(), 0);
    dynamic.derive(&eTuned);
    dynamic.setPropertyCount(2);
    dynamic.defineProperty(0, eString("_gain"), PROPERTY_INT, 16);
    // The last argument is kept as a bare pointer in typeDesc; the table's address serves here
    // only as a recognisable value.
    dynamic.defineProperty(1, eString("_mode"), PROPERTY_ENUM, 20, &staticTable);

    EXPECT_EQ(dynamic.classId(), 0x7E574001u);
    EXPECT_STREQ(dynamic.name(), "eTestTuned");
    EXPECT_EQ(dynamic.factory(), eTuned.factory());
    EXPECT_EQ(dynamic.parent(), &eTuned);
    EXPECT_EQ(dynamic.propertyTable(), &dynamic.property(0));
    EXPECT_EQ(dynamic.propertyCount(), 2);
    EXPECT_EQ(dynamic.property(1).typeDesc, &staticTable);
    EXPECT_EQ(dynamic.property(0).attributes[0], nullptr);

    const eTypeProperty* own = findDataProperty(&dynamic, "_gain");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->offset, 16);
    EXPECT_EQ(findDataProperty(&dynamic, "_speed"), &staticTable[1]) << "static fields through the parent";
    EXPECT_EQ(findDataProperty(&eTuned, "_gain"), nullptr);
    EXPECT_TRUE(dynamic.isDerivedFrom(&eRefCounter::typeInfo));
}

TEST(DynamicTypeInfo, GrowingTheCountEmptiesTheNewEntries) {
    eDynamicTypeInfo dynamic;
    dynamic.derive(&eRefCounter::typeInfo);
    // Written before any count is set, so raising the count to 5 has to wipe it; otherwise a
    // leftover would be published as a field.
    dynamic.defineProperty(3, eString("stale"), PROPERTY_INT, 8);
    dynamic.setPropertyCount(5);
    EXPECT_EQ(dynamic.property(3).kind, PROPERTY_CLASS_ENTRY);
    EXPECT_TRUE(dynamic.property(3).name.isEmpty());
    dynamic.defineProperty(4, eString("kept"), PROPERTY_INT, 8);
    dynamic.setPropertyCount(2);
    // Going from 2 to 4 empties entries 2 and 3 only, so entry 4 survives although it now lies
    // past the count.
    dynamic.setPropertyCount(4);
    EXPECT_EQ(dynamic.property(4).name, "kept") << "entries beyond the new count are left alone";
}

} // namespace
