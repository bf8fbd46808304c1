/*
 * Checks that the data singletons' classes, properties and enum descriptors can be reached through
 * the shared class table, and that the singletons carry their expected names. The first test
 * empties that table, binds four groups of classes, registers them and releases the table again at
 * its end, so its steps depend on their order. The second reads names and prefixes straight from
 * the objects and needs no registration.
 */
#include "data/data_classes.h"
#include "data/global_settings.h"
#include "data/lang.h"
#include "data/pfa_pool.h"

#include "engine/scene/loading/scene_classes.h"
#include "lang/property_tables/property_rows.h"
#include "lang/registration.h"
#include "lang/type_property.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "script/vocabulary/vocabulary_classes.h"

#include <gtest/gtest.h>

namespace {

TEST(DataClasses, RowsAreBoundInTheClassTable) {
    ClassTable::release();
    bindScriptVocabularyClasses();
    bindScriptRuntimeClasses();
    bindSceneClasses();
    bindDataClasses();
    ClassTable::registerAll(); // ends with the self-check against the table

    EXPECT_EQ(TypeInfo::getTypeInfoByName("eLang"), &eLang::typeInfo);
    EXPECT_EQ(TypeInfo::getTypeInfoByName("eGlobalSettings"), &eGlobalSettings::typeInfo);
    EXPECT_EQ(TypeInfo::getTypeInfoByName("ePfaPool"), &ePfaPool::typeInfo);
    EXPECT_EQ(eLang::classId, 0x7A567A56u);
    EXPECT_EQ(eGlobalSettings::classId, 0x7A561156u);
    EXPECT_EQ(ePfaPool::classId, 0x09062013u);
    EXPECT_EQ(ClassTable::enumDescriptor(eEnumKey::PFA_POOL), &pfaPool);
    EXPECT_EQ(ClassTable::enumDescriptor(eEnumKey::AID_POOL), &aidPool);

    // Field addresses are compared below rather than values, because two flags may hold the same
    // value and hide a row bound to the wrong one.
    const eTypeProperty* debugUI = findDataProperty(&theGlobalSettings, "_isDebugUI");
    const eTypeProperty* panning = findDataProperty(&theGlobalSettings, "_canPanAndRotateAroundHero");
    ASSERT_NE(debugUI, nullptr);
    ASSERT_NE(panning, nullptr);
    EXPECT_EQ(debugUI->fieldIn(&theGlobalSettings), &theGlobalSettings.debugUI);
    EXPECT_EQ(panning->fieldIn(&theGlobalSettings), &theGlobalSettings.canPanAndRotateAroundHero);

    // The object comes from the class's own factory and belongs to the caller, who deletes it
    // before the table is released.
    eObject* lang = TypeInfo::getTypeInfo(0x7A567A56)->create();
    ASSERT_NE(lang, nullptr);
    EXPECT_TRUE(lang->isKindOf(&Gadget::typeInfo));
    delete lang;

    ClassTable::release();
}

TEST(DataClasses, SingletonsAreNamedForScripts) {
    EXPECT_EQ(theLang.name(), "theLang");
    EXPECT_EQ(theGlobalSettings.name(), "theGlobalSettings");
    EXPECT_EQ(std::string(pfaPool.prefix()), "PFA_");
    EXPECT_EQ(std::string(aidPool.prefix()), "AID_");
}

} // namespace
