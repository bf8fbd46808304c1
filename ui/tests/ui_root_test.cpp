// The screen gadget on a two-screen asset: loading and collecting, the effect table's numbered
// names, playing, turning, queueing and ending effects with their end actions, restart, draw
// blocking, visibility, a disabled screen and the end of the screen.
#include "testing/fatal_capture.h"
#include "testing/media_folder.h"
#include "ui/tests/ui_test_classes.h"
#include "ui/ui_asset.h"
#include "ui/ui_drawer.h"
#include "ui/ui_effect.h"
#include "ui/ui_node.h"
#include "ui/ui_root.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The value goes in as it stands, without XML escaping, so it must not contain quotes or angle
// brackets.
std::string prop(const char* name, const char* type, const std::string& value) {
    return std::string("<property name=\"") + name + "\" type=\"" + type + "\" value=\"" + value + "\"/>";
}

// The button is nested in the screen's own _nodes, so finding it by name means the search goes
// below the top level.
std::string screen(const char* name, const char* button) {
    return "<item value=\"eUIArrayArea\">" + prop("_name", "string", name) +
           prop("_startInvisible", "bool", "1") +
           "<property name=\"_nodes\" type=\"objectRef[]\"><item value=\"eUIImage\">" +
           prop("_name", "string", button) + prop("_pressedAction", "string", "press") +
           prop("_size", "float2", "80,20") + "</item></property></item>";
}

// The node is given as a path into the asset, such as $._nodes[0], so the order of the screens in
// MENU matters. A blend from 0 to 1 makes the value read back the share of the duration played: 4
// frames of 10 give 0.4.
std::string blend(const char* name, const char* node, const char* duration) {
    return "<item value=\"eUIBlendEffect\">" + prop("_name", "string", name) +
           prop("_duration", "float", duration) + prop("_node", "weakPtr", node) +
           prop("_start", "float", "0") + prop("_end", "float", "1") + "</item>";
}

// Two screens that fade in over 10 and 20 frames.
const std::string MENU =
    "<object type=\"eUIAsset\"><property name=\"_nodes\" type=\"objectRef[]\">" + screen("first", "ok") +
    screen("second", "back") + "</property><property name=\"_effects\" type=\"objectRef[]\">" +
    blend("show1", "$._nodes[0]", "10") + blend("show2", "$._nodes[1]", "20") + "</property></object>";

// Remembers the actions it is given.
class Screen : public eUIRoot {
public:
    // The action is noted before the base class acts on it. Tests compare the whole list, so an
    // extra, missing or misplaced action fails.
    void processAction(const eString& action) override {
        actions.push_back(action.c_str());
        eUIRoot::processAction(action);
    }
    std::vector<std::string> actions;
};

class UIRoot : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerUIClassTable(); }
    // The file has to be in the media folder before begin, which loads it. The effects can be
    // added only after that, as they are taken from the loaded asset. The table name "show" stands
    // for the asset's "show1"; its two end actions are "opened" for forwards and "closed" for
    // backwards.
    void SetUp() override {
        media.put("ui/menu.exui", MENU);
        ui._rootAssetFilename = "ui\\menu.exui";
        ui.begin(nullptr, nullptr);
        ASSERT_NE(ui.rootAsset(), nullptr);
        first = ui.getNode("first");
        second = ui.getNode("second");
        asset = ui.rootAsset();
        ui.addEffect("show", asset->getEffect("show1", true), "opened", "closed", true);
        ui.addEffect("show2", asset->getEffect("show2", true), "", "", false);
        ui.restart();
        // Without this frame "restart" would still be playing when a test begins, and a queued
        // effect would wait for it too.
        ui.updateFrames(1.0f); // ends the own "restart" effect
    }
    // begin registers the screen with the shared drawer, so that is ended as well and the next
    // test starts afresh. One test has already ended the screen by now, so end has to bear a
    // second call.
    void TearDown() override {
        ui.end(nullptr, nullptr);
        theUIDrawer.end(nullptr, nullptr);
    }

    MediaFolder media;
    Screen ui;
    eUIAsset* asset = nullptr;
    eUINode* first = nullptr;
    eUINode* second = nullptr;
};

TEST_F(UIRoot, BeginLoadsCollectsAndRegistersOnce) {
    EXPECT_TRUE(theUIDrawer.isRegistered(&ui));
    EXPECT_TRUE(ui.getNode("ok")->isKindOf(&eUIImage::typeInfo));
    EXPECT_EQ(ui.findAsset("root"), asset);
    // "first" names a node inside the asset, not an asset.
    EXPECT_EQ(ui.findAsset("first"), nullptr);
    EXPECT_EQ(ui.getLastEffect(), "restart") << "the first update ends the own effect";
    // Beginning again after an end must not leave the screen in the drawer's list twice.
    ui.end(nullptr, nullptr);
    ui.begin(nullptr, nullptr);
    EXPECT_EQ(theUIDrawer.screens().count(), 1);

    Screen empty;
    // Without a file name begin loads nothing, and asking for a node by name is then a fatal
    // error, not a null result.
    empty.begin(nullptr, nullptr);
    EXPECT_EQ(empty.rootAsset(), nullptr);
    QuietFatalReports quiet;
    EXPECT_EQ(fatalMessage([&] { empty.getNode("ok"); }), "eUINode ok not found");
}

TEST_F(UIRoot, NamesRegisteredAgainAreNumbered) {
    ui.addEffect("show", asset->getEffect("show2", true), "", "", false);
    ui.addEffect("show", asset->getEffect("show2", true), "", "", false);
    std::vector<std::string> names;
    for (int i = 0; i < ui.effectTableSize(); ++i)
        names.push_back(ui.effectName(i).c_str());
    // The names already in the table keep their places. The two calls bring in show0, show1 and
    // show3; show2 is held by the effect from SetUp, so that number is passed over.
    EXPECT_EQ(names, (std::vector<std::string>{"restart", "show", "show2", "show0", "show1", "show3"}));
}

TEST_F(UIRoot, EffectsPlayTurnAndRunTheirEndActions) {
    ui.playEffect("show", 0, true);
    ui.updateFrames(4.0f);
    EXPECT_FLOAT_EQ(first->getBlend(), 0.4f);
    // Direction 1 is backwards, and false as the last argument keeps the position, so the next
    // frame goes from 0.4 to 0.3.
    ui.playEffect("show", 1, false); // only turns it
    ui.updateFrames(1.0f);
    EXPECT_FLOAT_EQ(first->getBlend(), 0.3f);
    // Three frames would reach the start; five carry the effect past it, which ends it and sends
    // the backward action.
    ui.updateFrames(5.0f);
    EXPECT_FALSE(ui.isPlaying("show"));
    EXPECT_EQ(ui.getLastEffect(), "show");
    EXPECT_EQ(ui.getLastDirection(), 1);
    EXPECT_EQ(ui.actions, std::vector<std::string>{"closed"});

    ui.playEffect("show", 1, true);
    EXPECT_FLOAT_EQ(first->getBlend(), 1.0f) << "backwards with restart starts at the end";
    // Starting over forwards drops the backward run before it ends, so no second "closed" is sent.
    ui.playEffect("show", 0, true);
    // Ten frames reach the end of the fade, and the eleventh ends the effect and sends "opened".
    ui.updateFrames(11.0f);
    EXPECT_EQ(ui.actions, (std::vector<std::string>{"closed", "opened"}));
    QuietFatalReports quiet;
    EXPECT_EQ(fatalMessage([&] { ui.playEffect("nope", 0, true); }), "UIEffect nope not found!");
}

TEST_F(UIRoot, AQueuedEffectWaitsUntilNothingPlays) {
    ui.playEffect("show", 0, true);
    ui.playEffectQueued("show2", 0, true);
    ui.updateFrames(10.0f);
    EXPECT_EQ(ui.queuedCount(), 1) << "show still runs on its last frame";
    // This one update both ends "show" and starts the queued effect.
    ui.updateFrames(1.0f);
    EXPECT_EQ(ui.queuedCount(), 0);
    EXPECT_TRUE(ui.isPlaying("show2"));
    ui.updateFrames(10.0f);
    // 10 of its 20 frames: the update that started it did not move it on.
    EXPECT_FLOAT_EQ(second->getBlend(), 0.5f);
}

TEST_F(UIRoot, RestartDrawingVisibilityAndDisabling) {
    EXPECT_FALSE(ui.isDrawBlocked());
    ui.restart();
    EXPECT_TRUE(ui.isDrawBlocked()) << "not drawn until its next update";
    // Between a restart and the next update, hiding sets the blend to 0 directly. Once an update
    // has run, showing the screen again leaves the blend where it was.
    ui.setVisible(false);
    EXPECT_EQ(ui.getBlend(), 0.0f);
    ui.updateFrames(1.0f);
    ui.setVisible(true);
    EXPECT_EQ(ui.getBlend(), 0.0f) << "after an update only the flag changes";
    ui.onStateEnter(nullptr);
    ui.draw(nullptr);
    EXPECT_TRUE(ui.isDrawBlocked()) << "drawn once after a state change";

    ui.playEffect("show", 0, true);
    ui.setEnabled(false);
    ui.updateFrames(5.0f);
    // Five frames would have brought the fade to 0.5, but a disabled screen does not advance its
    // effects.
    EXPECT_EQ(first->getBlend(), 0.0f);
}

TEST_F(UIRoot, EndingEmptiesTheTableAndWhatPlaysOrWaits) {
    // One effect is playing and one waiting, so end has both to clear along with the table.
    ui.playEffect("show", 0, true);
    ui.playEffectQueued("show2", 0, true);
    ui.end(nullptr, nullptr);
    EXPECT_EQ(ui.effectTableSize(), 0);
    EXPECT_FALSE(ui.isPlaying("show"));
    EXPECT_EQ(ui.queuedCount(), 0);
    // An update after the end has to be harmless, with no effects left to run.
    ui.updateFrames(5.0f);
    EXPECT_EQ(ui.rootAsset(), asset) << "the asset stays";
}

} // namespace
