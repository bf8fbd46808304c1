// The published editables of a UI asset as a screen's script reaches them: declared in the file,
// pushed into every bound field when the asset loads and when a script sets them, warnings for a
// missing or mistyped name, nothing without a root asset, and two screens of one file apart.
#include "io/resource_cache.h"
#include "platform/unattended.h"
#include "testing/media_folder.h"
#include "ui/tests/ui_test_classes.h"
#include "ui/ui_asset.h"
#include "ui/ui_drawer.h"
#include "ui/ui_node.h"
#include "ui/ui_root.h"
#include "xml/asset_type_registry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string prop(const char* name, const char* type, const std::string& value) {
    return std::string("<property name=\"") + name + "\" type=\"" + type + "\" value=\"" + value + "\"/>";
}

std::string fillArea(const char* name) {
    return "<item value=\"eUIArrayArea\">" + prop("_name", "string", name) +
           prop("_maxSpace", "float2", "$(fill)") + "</item>";
}

// A gauge's pieces: "fill" sizes two bar areas, "angle" turns a needle; "spare" is bound to nothing.
const std::string GAUGES = "<object type=\"eUIAsset\">"
                           "<editable name=\"fill\" type=\"float2\" value=\"10,16\"/>"
                           "<editable name=\"angle\" type=\"float\" value=\"-90\"/>"
                           "<editable name=\"spare\" type=\"float\" value=\"0.5\"/>"
                           "<property name=\"_nodes\" type=\"objectRef[]\">" +
                           fillArea("bar") + fillArea("shadow") + "<item value=\"eUIImage\">" +
                           prop("_name", "string", "needle") + prop("_size", "float2", "4,36") +
                           prop("_rotationDegrees", "float", "$(angle)") + "</item></property></object>";

class UIEditables : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        registerUIClassTable();
        // The reader finds the asset's editables through its file type, as after start-up.
        if (!theAssetTypeRegistry.findType(&eUIAsset::typeInfo))
            registerUIAssetType();
    }
    void SetUp() override {
        setUnattended(true);
        // A screen given back leaves its asset, values and all, in the cache for the next one.
        theFactory.clear();
        media.put("ui/gauges.exui", GAUGES);
        ui._rootAssetFilename = "ui\\gauges.exui";
        ui.begin(nullptr, nullptr);
        ASSERT_NE(ui.rootAsset(), nullptr);
    }
    void TearDown() override {
        ui.end(nullptr, nullptr);
        theUIDrawer.end(nullptr, nullptr);
        setUnattended(false);
    }

    static ePoint2 box(eUIRoot& screen, const char* name) { return screen.getNode(name)->_maxSpace; }
    static float angle(eUIRoot& screen) { return screen.getNode("needle")->_rotationDegrees; }

    MediaFolder media;
    eUIRoot ui;
};

TEST_F(UIEditables, LoadingPushesEachEditableIntoEveryBoundField) {
    EXPECT_EQ(box(ui, "bar"), ePoint2(10, 16));
    EXPECT_EQ(box(ui, "shadow"), ePoint2(10, 16));
    EXPECT_EQ(angle(ui), -90.0f);
    EXPECT_EQ(ui.getRootEditableFloat("spare"), 0.5f);
    // The editables are fields of the asset's own class record.
    const eTypeInfo* type = ui.rootAsset()->getTypeInfo();
    EXPECT_EQ(type->parent(), &eUIAsset::typeInfo);
    EXPECT_TRUE(ui.rootAsset()->isKindOf(&eUIAsset::typeInfo));
}

// Each case runs on a freshly loaded screen; a miss warns and changes no field.
TEST_F(UIEditables, ScriptsSetAndReadEditablesByNameAndType) {
    enum Call { GET_FLOAT, SET_FLOAT, SET_POINT2 };
    struct Case {
        Call call;
        const char* name;
        ePoint2 value;
        float answer;
        const char* warning;
        ePoint2 barBox;
        float needle;
    } cases[] = {
        {SET_POINT2, "fill", {50, 16}, 0, nullptr, {50, 16}, -90},
        {SET_FLOAT, "angle", {45, 0}, 0, nullptr, {10, 16}, 45},
        {GET_FLOAT, "angle", {}, -90, nullptr, {10, 16}, -90},
        {GET_FLOAT, "gauge", {}, 0, "Editable param 'gauge' not found.", {10, 16}, -90},
        {SET_FLOAT, "gauge", {3, 0}, 0, "Editable param 'gauge' not found.", {10, 16}, -90},
        {SET_POINT2, "gauge", {3, 4}, 0, "Editable param 'gauge' not found.", {10, 16}, -90},
        {GET_FLOAT,
         "fill",
         {},
         0,
         "Editable param 'fill' found, but is not of type 'float' (got 'float2').",
         {10, 16},
         -90},
        {SET_FLOAT,
         "fill",
         {3, 0},
         0,
         "Editable param 'fill' found, but is not of type 'float' (got 'float2').",
         {10, 16},
         -90},
        {SET_POINT2,
         "angle",
         {3, 4},
         0,
         "Editable param 'angle' found, but is not of type 'float2' (got 'float').",
         {10, 16},
         -90},
        // Names are exact.
        {SET_FLOAT, "Angle", {3, 0}, 0, "Editable param 'Angle' not found.", {10, 16}, -90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eUIRoot screen;
        screen._rootAssetFilename = "ui\\gauges.exui";
        screen.begin(nullptr, nullptr);
        testing::internal::CaptureStderr();
        float answer = 0;
        switch (c.call) {
        case GET_FLOAT:
            answer = screen.getRootEditableFloat(c.name);
            break;
        case SET_FLOAT:
            screen.setRootEditableFloat(c.name, c.value.x);
            break;
        case SET_POINT2:
            screen.setRootEditablePoint2(c.name, c.value);
            break;
        }
        const std::string warnings = testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, c.answer);
        if (c.warning)
            EXPECT_NE(warnings.find(c.warning), std::string::npos) << warnings;
        else
            EXPECT_EQ(warnings, "");
        EXPECT_EQ(box(screen, "bar"), c.barBox);
        EXPECT_EQ(box(screen, "shadow"), c.barBox) << "both bound fields take the value";
        EXPECT_EQ(angle(screen), c.needle);
        screen.end(nullptr, nullptr);
    }
}

TEST_F(UIEditables, ASetValueIsReadBackAndResolvesInTheBoundNode) {
    ui.setRootEditableFloat("angle", 12.5f);
    EXPECT_EQ(ui.getRootEditableFloat("angle"), 12.5f);
    ui.setRootEditablePoint2("fill", ePoint2(200, 16));
    // A bound node's post-load runs again: the area's box resolves to the new size.
    EXPECT_EQ(ui.getNode("bar")->getMaxSpace(), ePoint2(200, 16));
}

TEST_F(UIEditables, WithoutARootAssetNothingIsReadSetOrReported) {
    eUIRoot empty;
    empty.begin(nullptr, nullptr);
    ASSERT_EQ(empty.rootAsset(), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(empty.getRootEditableFloat("angle"), 0.0f);
    empty.setRootEditableFloat("angle", 1.0f);
    empty.setRootEditablePoint2("fill", ePoint2(1, 2));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    empty.end(nullptr, nullptr);
}

// The second screen of a file gets a copy of the first one's asset: its editables drive its own
// nodes only.
TEST_F(UIEditables, TwoScreensOfOneFileKeepTheirEditablesApart) {
    eUIRoot other;
    other._rootAssetFilename = "ui\\gauges.exui";
    other.begin(nullptr, nullptr);
    ASSERT_NE(other.rootAsset(), ui.rootAsset());

    other.setRootEditableFloat("angle", 30.0f);
    other.setRootEditablePoint2("fill", ePoint2(80, 16));
    EXPECT_EQ(angle(other), 30.0f);
    EXPECT_EQ(box(other, "shadow"), ePoint2(80, 16));
    EXPECT_EQ(angle(ui), -90.0f);
    EXPECT_EQ(box(ui, "bar"), ePoint2(10, 16));
    EXPECT_EQ(ui.getRootEditableFloat("angle"), -90.0f);
    EXPECT_EQ(other.getRootEditableFloat("spare"), 0.5f) << "the copy keeps the values";

    ui.setRootEditableFloat("angle", 5.0f);
    EXPECT_EQ(angle(other), 30.0f);
    other.end(nullptr, nullptr);
}

} // namespace
