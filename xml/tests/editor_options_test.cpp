/*
 * Checks the registration, default values and field layout of eEditorOptions, with a short look at
 * how eXmlDocument is registered. The tests find fields by name in the property table and read
 * them through it, so a table that disagrees with the class shows up as a wrong value. The test
 * classes are registered once, before the first test of the suite.
 */
#include "lang/ref.h"
#include "lang/type_property.h"
#include "xml/editor_options.h"
#include "xml/tests/test_classes.h"
#include "xml/xml_document.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class EditorOptions : public ::testing::Test {
protected:
    static void SetUpTestSuite() { XmlTest::registerTestClasses(); }
};

TEST_F(EditorOptions, TheClassesOfThisLibraryAreRegisteredInTheirRows) {
    const eTypeInfo* options = TypeInfo::getTypeInfoByName("eEditorOptions");
    EXPECT_EQ(options, &eEditorOptions::typeInfo);
    EXPECT_EQ(options->classId(), 0x09020709u);
    EXPECT_EQ(options->parent(), &eRefCounter::typeInfo);
    // Fourteen switches, the language and the platform make 16; a field added to the table changes
    // this number.
    EXPECT_EQ(options->propertyCount(), 16);
    const eTypeInfo* document = TypeInfo::getTypeInfoByName("eXmlDocument");
    EXPECT_EQ(document, &eXmlDocument::typeInfo);
    EXPECT_EQ(document->classId(), 0x09042521u);
    EXPECT_EQ(document->propertyTable(), nullptr);

    eRef<eRefCounter> made = static_cast<eRefCounter*>(document->create());
    ASSERT_NE(made, nullptr);
    // The encoding is set without any document being loaded, so it shows that create() ran the
    // constructor.
    EXPECT_STREQ(static_cast<eXmlDocument*>(made.get())->getEncoding().c_str(), "windows-1250");
}

TEST_F(EditorOptions, AFreshObjectHasTheDefaultsAndTheTableReadsThem) {
    eEditorOptions fresh;
    struct Case {
        const char* name;
        bool value;
    } switches[] = {
        {"_canOpenRecentAtStartup", true},
        {"_canShowDiagramObjectTypes", false},
        {"_canCreateParentForVectorTypes", false},
        {"_canExpandExternalAssets", true},
        {"_canExpandInternalObjects", true},
        {"_canKeepConstantScreenHeight", true},
        {"_canSortProperties", false},
        {"_isPreviewActiveInBackground", false},
        {"_canShowObjectArraysProperties", false},
        {"_canShowSafeFrame", true},
        {"_canUseSquareDiagramLines", false},
        {"_canShowTestClasses", false},
        {"_showingSelectArea", false},
        {"_canShowSelectedObject", true},
    };
    // The first switch is the base of the layout check: switch i must lie at first->offset + i, so
    // the order of the list above matters as well as its values.
    const eTypeProperty* first = findDataProperty(&fresh, switches[0].name);
    ASSERT_NE(first, nullptr);
    for (int i = 0; i < 14; ++i) {
        const eTypeProperty* property = findDataProperty(&fresh, switches[i].name);
        ASSERT_NE(property, nullptr) << switches[i].name;
        EXPECT_EQ(property->type, PROPERTY_BOOL);
        EXPECT_EQ(*static_cast<bool*>(property->fieldIn(&fresh)), switches[i].value) << switches[i].name;
        EXPECT_EQ(property->offset, first->offset + i) << "the switches are consecutive bytes";
    }
    const eTypeProperty* language = findDataProperty(&fresh, "_langID");
    const eTypeProperty* platform = findDataProperty(&fresh, "_platformID");
    ASSERT_NE(language, nullptr);
    ASSERT_NE(platform, nullptr);
    EXPECT_STREQ(static_cast<eString*>(language->fieldIn(&fresh))->c_str(), "en");
    EXPECT_EQ(*static_cast<std::int32_t*>(platform->fieldIn(&fresh)), 0);
    // Index 13 is the last switch, so the string must start after all fourteen bytes, and the
    // platform after the string.
    EXPECT_LT(first->offset + 13, language->offset);
    EXPECT_LT(language->offset, platform->offset);
    ASSERT_NE(platform->enumDesc(), nullptr);
    EXPECT_STREQ(platform->enumDesc()->getName().c_str(), "PlatformID");
    EXPECT_STREQ(platform->enumDesc()->getItemName(1).c_str(), "WII");
}

// Holding its own reference, it is never deleted by the release of another.
TEST_F(EditorOptions, TheStaticInstanceHoldsItself) {
    EXPECT_EQ(theEditorOptions.refCount(), 1);
    EXPECT_TRUE(theEditorOptions._canShowSafeFrame);
    // A new object on the stack also starts at 1, so the count comes from construction and not
    // from someone holding the static instance.
    eEditorOptions fresh;
    EXPECT_EQ(fresh.refCount(), 1);
}

} // namespace
