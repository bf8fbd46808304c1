// The world icon: its scale with the camera's distance, which of two selected icons passes its
// presses, the actions it forwards, and leaving the icon manager's lists when hidden.
#include "engine/scene/core/transform.h"
#include "game/rules/ui_icon_manager.h"
#include "game/screens/icon_handler.h"
#include "game/screens/tests/hud_screen_support.h"
#include "game/screens/tests/screen_fixture.h"
#include "ui/ui_node.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The values fit a straight line, 1 - d / 1700, so 850 gives 0.5 and 1700 gives 0. Past that the
// scale stays at 0: at 1701 the line alone would give a small negative scale, which the exact
// comparison would reject.
TEST(IconHandler, ShrinksWithDistance) {
    const struct {
        float d;
        float scale;
    } cases[] = {{0.0f, 1.0f}, {850.0f, 0.5f}, {1700.0f, 0.0f}, {1701.0f, 0.0f}, {1e6f, 0.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(eUIIconHandler::scaleAt(c.d), c.scale) << c.d;
}

class IconHandlers : public ::testing::Test {
protected:
    void SetUp() override {
        registerScreenTestClasses();
        using namespace exui;
        // The asset has to be in the media folder before the icons begin, since the tests read the
        // area built from it through iconArea(). It is stored with a forward slash and requested
        // with a backslash, so the lookup must treat both alike.
        media.put("ui/icon.exui", asset(area("icon", image("picture")), blend("show", "$._nodes[0]", 5.0f)));
        owner = new RecordingActor;
        target = new eTransform(eString("door"));
        for (eRef<eUIIconHandler>& icon : icons) {
            icon = new eUIIconHandler;
            icon->_rootAssetFilename = "ui\\icon.exui";
            icon->begin(owner.get(), nullptr);
            icon->restart();
        }
    }
    void TearDown() override {
        // The icon manager and the drawer are globals that outlive the fixture. Emptying the stack
        // first keeps these icons from counting as selected in the next test.
        theUIIconManager.clearStack();
        for (eRef<eUIIconHandler>& icon : icons) {
            icon->end(nullptr, nullptr);
            icon = nullptr;
        }
        theUIDrawer.end(nullptr, nullptr);
    }
    bool registered(eUIIconHandler* icon) {
        for (const eIconEntry& e : theUIIconManager.registered())
            if (e.icon.get() == icon)
                return true;
        return false;
    }

    MediaFolder media;
    eRef<RecordingActor> owner;
    eRef<eTransform> target;
    eRef<eUIIconHandler> icons[2];
};

TEST_F(IconHandlers, OnlyTheNearestSelectedIconPassesPresses) {
    // The handler builds its action names from this string: "door" gives "doorPressed" and
    // "doorDeselected".
    icons[0]->setParameters(target.get(), eString("door"));
    icons[1]->setParameters(target.get(), eString("chest"));
    EXPECT_EQ(icons[0]->iconArea()->_pressedAction, "doorPressed");
    EXPECT_EQ(icons[0]->iconArea()->_deselectAction, "doorDeselected");
    for (int i = 0; i < 2; ++i) {
        theUIIconManager.registerIcon(icons[i].get());
        // Icon 1 with -200 beats icon 0 with 300, although it is registered second.
        theUIIconManager.setIconPriority(icons[i].get(), i == 0 ? 300.0f : -200.0f);
        theUIIconManager.setIconVisible(icons[i].get(), true);
    }
    owner->received.clear();
    std::string out = consoleOf([&] { icons[0]->processAction(eString("doorPressed")); });
    EXPECT_NE(out.find("action doorPressedcannot be passed "), std::string::npos) << out;
    // A dropped press is not recorded either, so the action ID stays empty.
    EXPECT_EQ(icons[0]->getActionID(), "") << "dropped";
    icons[1]->processAction(eString("chestPressed"));
    EXPECT_EQ(icons[1]->getActionID(), "chestPressed");

    // Selection and other actions always pass.
    icons[0]->processAction(eString("doorSelected"));
    EXPECT_EQ(icons[0]->getActionID(), "doorSelected");
    // Icon 0 is still outranked here. Its own press was refused above, but a foreign name that
    // merely ends in "Pressed" goes through.
    icons[0]->processAction(eString("somethingPressed"));
    EXPECT_EQ(icons[0]->getActionID(), "somethingPressed");

    // With no icon selected any press passes.
    theUIIconManager.clearStack();
    icons[0]->processAction(eString("doorDepressed"));
    EXPECT_EQ(icons[0]->getActionID(), "doorDepressed");
}

TEST_F(IconHandlers, HiddenOrWithoutTargetLeavesTheOnScreenList) {
    eUIIconHandler* icon = icons[0].get();
    eArray<eRef<eRefCounter>> children;
    // Registered by hand first, so that its absence after the draw shows that drawing removed it.
    theUIIconManager.registerIcon(icon);
    icon->drawChildren(nullptr, children, eUIRect(), 1.0f);
    EXPECT_FALSE(registered(icon)) << "no target";

    icon->setParameters(target.get(), eString("door"));
    // With a target set and the icon shown, the removal below can only come from showIcon(false).
    EXPECT_TRUE(icon->isShown());
    icon->showIcon(false);
    // The first draw took the icon out of the list, so it has to be registered again.
    theUIIconManager.registerIcon(icon);
    icon->drawChildren(nullptr, children, eUIRect(), 1.0f);
    EXPECT_FALSE(registered(icon));
    EXPECT_FALSE(icon->iconArea()->isEnabledInTree());

    // The update tells the manager whether the icon is selected: here it is not.
    theUIIconManager.setIconVisible(icon, true);
    // The icon was put on the stack by hand just above; the report takes it off again.
    icon->reportSelection();
    EXPECT_TRUE(theUIIconManager.stack().empty());
}

} // namespace
