// The grooming screen on a small asset: the activity bar's layout, the action menu's layout and
// food counts, dragging food (counts, the eating lock) and feeding by hovering the target, the
// brushing targets by the need, sugar, "backPressed" while stroking and at the bar, and petting
// while hearts still fly.
#include "game/framework/progress/level_list.h"
#include "game/screens/grooming_activities.h"
#include "game/screens/tests/hud_screen_support.h"
#include "game/screens/tests/screen_fixture.h"
#include "lang/random.h"
#include "testing/output_capture.h"
#include "ui/ui_asset.h"
#include "ui/ui_node.h"
#include "ui/ui_text_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace exui;

// Builds a complete grooming screen from generated asset text and plays it through action strings,
// as its buttons would send them. The builders make items that the root asset combines, with
// buttons and draggable items kept in two assets of their own. The fixture writes the three
// assets, begins the screen and clears the event log, and the tests then set needs and food counts
// as persistent floats of the global game. Results are read back from node positions and blends,
// those same floats, and the events heard. Food counts must be set before the menu is opened,
// because the tests read the labels straight after that.
std::string withProps(const char* cls, const char* name, const std::string& props,
                      const std::string& inner = {}) {
    return std::string("<item value=\"") + cls + "\">" + prop("_name", "string", name) + props + inner +
           "</item>";
}
// Areas get a fixed 100 by 100 space here; the layout tests then see the screen replace it with
// computed sizes.
std::string group(const char* name, const std::string& items) {
    return withProps("eUIArrayArea", name, prop("_maxSpace", "float2", "100,100"), nodes(items));
}
// A button refers to the shared button asset, so its face and count label live in that asset and
// not in the root one. Without a pressed action it gets an empty string, as the "back" buttons do.
std::string button(const char* name, const char* pressed = "") {
    return withProps("eUIXrefNode", name,
                     prop("_maxSpace", "float2", "60,60") + prop("_asset", "objectRef", "ui\\gbutton.exui") +
                         prop("_pressedAction", "string", pressed));
}
// The draggable partner of a button: it reports on release, where a button reports on press.
std::string item(const char* name, const char* depressed) {
    return withProps("eUIXrefNode", name,
                     prop("_maxSpace", "float2", "40,40") + prop("_asset", "objectRef", "ui\\gitem.exui") +
                         prop("_depressedAction", "string", depressed));
}
// The select action is what hovering sends. Only the apple and carrot targets are given one.
std::string target(const char* name, const char* select = "") {
    return withProps("eUIImage", name,
                     prop("_size", "float2", "16,16") + prop("_selectAction", "string", select));
}

// The order inside "face" matters: countOf reads the label as child 2, after the two images.
const std::string BUTTON_ASSET = asset(area("face", image("a") + image("b") + text("count")), "");
// The three effects share the one picture and last 5 units each, which is why the feeding test
// steps six times.
const std::string ITEM_ASSET =
    asset(image("picture"), blend("fade", "$._nodes[0]", 5.0f) + blend("activate", "$._nodes[0]", 5.0f) +
                                blend("targeteff", "$._nodes[0]", 5.0f));

// The item order within each moving group matches the button order in the action group, with
// "back" last and without a partner: feeding has four buttons and three items.
std::string groomingAsset() {
    std::string roots =
        group("activities", image("brush") + image("feed") + image("stroke")) + image("target") +
        group("actions",
              group("brushing_actions",
                    button("brush1", "brush1Pressed") + button("brush2", "brush2Pressed") + button("back")) +
                  group("feeding_actions", button("apple", "applePressed") +
                                               button("carrot", "carrotPressed") +
                                               button("sugar", "sugarPressed") + button("back")) +
                  group("petting_actions", button("petting_1", "petting_1Pressed") + button("back"))) +
        group("actionsMoving",
              group("brushing_moving", item("brush1", "brush1Released") + item("brush2", "brush2Released")) +
                  group("feeding_moving", item("apple", "appleReleased") + item("carrot", "carrotReleased") +
                                              item("sugar", "sugarReleased")) +
                  group("petting_moving", item("petting", "pettingReleased"))) +
        group("small_hearts", group("small_heart0", image("mark"))) + image("heart1.fill") +
        image("heart2.fill") + image("heart3.fill") + image("arrow") +
        group("targets_brushing", image("spot0") + image("spot1") + image("spot2") + image("spot3")) +
        target("brush1_target") + target("brush2_target") + target("apple_target", "apple_target_selected") +
        target("carrot_target", "carrot_target_selected") + target("sugar_target");
    // The effects find their nodes by root index: 0 is "activities", 2 is "actions" and 4 is
    // "small_hearts". A root inserted before any of these would make an effect fade the wrong
    // node.
    return asset(roots, blend("show_small_heart0", "$._nodes[4]._nodes[0]", 5.0f) +
                            blend("show_menu", "$._nodes[2]", 5.0f) + blend("show_all", "$._nodes[0]", 5.0f));
}

class Grooming : public ScreenTest {
protected:
    static void SetUpTestSuite() {
        ScreenTest::SetUpTestSuite();
        registerUIAssetType();
    }
    // The host's constructor only writes the root asset and sets its file name. The button and
    // item assets therefore still get into the media folder in time, before begin needs them.
    void SetUp() override {
        ScreenTest::SetUp();
        host = std::make_unique<ScreenHost<eUIGroomingActivities>>(groomingAsset());
        host->media.put("ui/gbutton.exui", BUTTON_ASSET);
        host->media.put("ui/gitem.exui", ITEM_ASSET);
        // The game object is global and outlives a test, so the needs (29 stroking, 31 brushing)
        // and the food counts (101 apples, 102 carrots, 103 sugar) start from zero each time.
        for (int pf : {29, 30, 31, 101, 102, 103})
            theGame.setPersistentFloat(pf, 0.0f);
        screen = &host->screen;
        quietly([&] {
            screen->begin(owner.get(), nullptr);
            screen->restart();
        });
        // Throws away the events of begin and restart, so that a test hears only what it caused.
        events();
    }
    // The host goes first, since its destructor ends the screen and the drawer, which must happen
    // while the base fixture is still up. The raw screen pointer points into the host and is dead
    // from then on.
    void TearDown() override {
        host.reset();
        ScreenTest::TearDown();
    }
    template <class Code>
    void quietly(Code&& code) {
        // consoleOf returns what the code printed; the text is dropped to keep the test output
        // readable.
        consoleOf(code);
    }
    void act(const char* action) {
        quietly([&] { screen->processAction(eString(action)); });
    }
    // Takes the whole log, not just the event asked for. Ask once per action: a second call for
    // another event would find nothing left.
    bool heard(const char* event) {
        std::vector<std::string> got = events();
        return std::find(got.begin(), got.end(), event) != got.end();
    }
    std::string countOf(const char* button) {
        for (const eRef<eUINode>& node : screen->menuButtons())
            if (node->_name == button) {
                auto* xref = static_cast<eUIXrefNode*>(node.get());
                auto* label = static_cast<eUITextArea*>(xref->asset()->root(0)->child(2));
                return label->getText().toNarrow().c_str();
            }
        return "<none>";
    }

    std::unique_ptr<ScreenHost<eUIGroomingActivities>> host;
    eUIGroomingActivities* screen = nullptr;
};

// Each enabled icon takes 80 units: the positions go up in steps of 80, and the area is 265 wide
// for three icons and 185 for two.
TEST_F(Grooming, TheBarPlacesEnabledIconsAndSizesTheArea) {
    quietly([&] { screen->showNodes(true); });
    const float xs[3] = {42.5f, 122.5f, 202.5f};
    const char* names[3] = {"brush", "feed", "stroke"};
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(screen->getNode(names[i])->_leftTop.x, xs[i]) << names[i];
    EXPECT_FLOAT_EQ(screen->getNode("activities")->_maxSpace.x, 265.0f);
    EXPECT_FLOAT_EQ(screen->getNode("activities")->_maxSpace.y, 100.0f);

    // activateNode alone is not enough for the layout check; showNodes has to run again to move
    // the icons and resize the area.
    quietly([&] {
        screen->activateNode(eString("feed"), false);
        screen->showNodes(true);
    });
    EXPECT_FLOAT_EQ(screen->getNode("stroke")->_leftTop.x, 122.5f) << "a disabled icon takes no room";
    EXPECT_FLOAT_EQ(screen->getNode("feed")->_blend, 0.0f);
    EXPECT_FLOAT_EQ(screen->getNode("activities")->_maxSpace.x, 185.0f);

    quietly([&] {
        for (const char* name : names)
            screen->activateNode(eString(name), false);
        screen->showNodes(true);
    });
    // With no icon left the area does not collapse to zero but keeps a minimum width.
    EXPECT_FLOAT_EQ(screen->getNode("activities")->_maxSpace.x, screen->_spaceWidth + 20.0f);
}

// Buttons are 75 apart and centred on zero, so button j of four sits at (j - 1.5) * 75: -112.5 for
// the first, 112.5 for the last. The area height follows as 4 * 75 = 300.
TEST_F(Grooming, TheMenuStacksItsButtonsAndPlacesAnItemBesideEachButTheLast) {
    theGame.setPersistentFloat(101, 2.0f);
    theGame.setPersistentFloat(102, 0.0f);
    theGame.setPersistentFloat(103, 1.0f);
    quietly([&] { screen->showActions(eString("feeding_actions"), true); });
    // The index is the position of the set within "actions", where feeding comes second.
    ASSERT_EQ(screen->selectedActionSet(), 1);
    ASSERT_EQ(screen->menuButtons().count(), 4);
    const float ys[4] = {-112.5f, -37.5f, 37.5f, 112.5f};
    for (int j = 0; j < 4; ++j)
        EXPECT_FLOAT_EQ(screen->menuButtons()[j]->_leftTop.y, ys[j]) << j;
    // Three items for four buttons: "back" has nothing to drag.
    for (int j = 0; j < 3; ++j) {
        EXPECT_FLOAT_EQ(screen->menuItems()[j]->_leftTop.x, -67.5f) << j;
        EXPECT_FLOAT_EQ(screen->menuItems()[j]->_leftTop.y, ys[j]) << j;
    }
    EXPECT_FLOAT_EQ(screen->getNode("actions")->_maxSpace.y, 300.0f);
    EXPECT_EQ(countOf("apple"), "2");
    EXPECT_EQ(countOf("carrot"), "0");
    EXPECT_EQ(countOf("sugar"), "1");
    EXPECT_FLOAT_EQ(screen->getNode("brushing_actions")->_blend, 0.0f);
    EXPECT_FLOAT_EQ(screen->getNode("feeding_actions")->_blend, 1.0f);
}

// The sets are hidden even when the name matches none, in the button groups as well as in the
// moving ones.
TEST_F(Grooming, AnUnknownActionSetHidesEverySetAndOpensNothing) {
    quietly([&] { screen->showActions(eString("dancing_actions"), true); });
    EXPECT_FALSE(screen->isMenuShown());
    for (const char* name : {"brushing_actions", "feeding_actions", "petting_actions", "brushing_moving",
                             "feeding_moving", "petting_moving"})
        EXPECT_FLOAT_EQ(screen->getNode(name)->_blend, 0.0f) << name;
}

// Half an apple does not count: a drag needs a count of at least 1.
TEST_F(Grooming, FoodIsDraggedOnlyWhileThereIsSome) {
    struct Case {
        float apples;
        bool drags;
    };
    for (const Case& c : {Case{0.0f, false}, Case{0.5f, false}, Case{1.0f, true}}) {
        theGame.setPersistentFloat(101, c.apples);
        quietly([&] {
            // The restart clears the drag or menu left by the case before, and the menu is opened
            // again afterwards with the new count.
            screen->restart();
            screen->showActions(eString("feeding_actions"), true);
        });
        act("applePressed");
        EXPECT_EQ(screen->isDragging(), c.drags) << c.apples;
        EXPECT_TRUE(heard("action")) << "the press goes on to the script either way";
    }
}

TEST_F(Grooming, HoveringTheTargetWithAnAppleFeedsAndLocksUntilTheScriptFinishes) {
    theGame.setPersistentFloat(101, 2.0f);
    quietly([&] { screen->showActions(eString("feeding_actions"), true); });
    act("applePressed");
    ASSERT_TRUE(screen->isDragging());
    // Clears the event of the press, so that the next check sees only what the hover caused.
    events();
    // Hovering is enough, with no release needed: the drag ends, one apple is taken off and the
    // label is updated in the same call.
    act("apple_target_selected");
    EXPECT_TRUE(heard("feedingTime"));
    EXPECT_TRUE(screen->isEatingLocked());
    EXPECT_FALSE(screen->isDragging());
    EXPECT_FLOAT_EQ(theGame.getPersistentFloat(101), 1.0f);
    EXPECT_EQ(countOf("apple"), "1");

    act("applePressed");
    EXPECT_FALSE(heard("action")) << "the eating lock ignores every action";
    EXPECT_FALSE(screen->isDragging());

    // Six steps of 1 carry the eating past its 5 units. This drops the held item but does not lift
    // the lock.
    quietly([&] {
        for (int i = 0; i < 6; ++i)
            screen->step(1.0f, ePoint2(0.5f, 0.5f), true);
    });
    EXPECT_EQ(screen->heldIndex(), -1) << "the item fades once the eating has run 5 units";
    // Only this call, which the script makes, opens the screen to actions again; the one apple
    // left can then be dragged.
    quietly([&] { screen->finishEating(); });
    act("applePressed");
    EXPECT_TRUE(screen->isDragging());
}

// No select action came before the release, so nothing is eaten or locked and the held index is
// cleared at once.
TEST_F(Grooming, ADropWithoutAHoveredTargetOnlyFades) {
    quietly([&] { screen->showActions(eString("brushing_actions"), true); });
    act("brush1Pressed");
    ASSERT_TRUE(screen->isDragging());
    act("brush1Released");
    EXPECT_FALSE(screen->isDragging());
    EXPECT_EQ(screen->heldIndex(), -1);
    EXPECT_FALSE(screen->isEatingLocked());
}

// A need of 100 shows all four spots and 0 shows none; 150 and -10 give the same as the nearest
// end of the range.
TEST_F(Grooming, TheBrushingTargetsShownFollowTheNeed) {
    struct Case {
        float need;
        int visible;
    };
    for (const Case& c : {Case{100.0f, 4}, Case{0.0f, 0}, Case{150.0f, 4}, Case{-10.0f, 0}}) {
        theGame.setPersistentFloat(31, c.need);
        // A fixed seed makes the run repeatable where the set-up draws random numbers.
        setRandomInt15Seed(1);
        quietly([&] { screen->setUpTargets(eString("targets_brushing"), 99); });
        eUINode* targets = screen->getNode("targets_brushing");
        int visible = 0;
        // A spot counts as shown only at full blend, so one that was partly faded would be missed.
        for (int i = 0; i < targets->childCount(); ++i)
            visible += targets->child(i)->getBlend() == 1.0f ? 1 : 0;
        EXPECT_EQ(visible, c.visible) << c.need;
    }
}

// Sugar works on the press itself, without a drag to a target: one piece takes the need from 70 to
// 0. With the count at 0 the second press leaves the need at 70.
TEST_F(Grooming, SugarFillsTheStrokingNeedWhileThereIsSugar) {
    theGame.setPersistentFloat(29, 70.0f);
    theGame.setPersistentFloat(103, 1.0f);
    quietly([&] { screen->showActions(eString("feeding_actions"), true); });
    act("sugarPressed");
    EXPECT_FLOAT_EQ(theGame.getPersistentFloat(29), 0.0f);
    EXPECT_FLOAT_EQ(theGame.getPersistentFloat(103), 0.0f);
    EXPECT_EQ(countOf("sugar"), "0");
    theGame.setPersistentFloat(29, 70.0f);
    act("sugarPressed");
    EXPECT_FLOAT_EQ(theGame.getPersistentFloat(29), 70.0f) << "no sugar left";
}

// While stroking, the action is neither passed to the script nor used to close the menu.
TEST_F(Grooming, BackIsSwallowedWhileStrokingAndLeavesFromTheBar) {
    quietly([&] { screen->showActions(eString("petting_actions"), true); });
    screen->startStroking();
    act("backPressed");
    EXPECT_FALSE(heard("action"));
    EXPECT_EQ(std::string(screen->currentActions().c_str()), "petting_actions");
}

// Two presses are needed: the first only closes the open set, and the second, with no set open,
// raises the exit flag.
TEST_F(Grooming, BackClosesTheMenuThenAsksToLeave) {
    quietly([&] { screen->showActions(eString("brushing_actions"), true); });
    act("backPressed");
    EXPECT_TRUE(heard("action"));
    EXPECT_TRUE(screen->currentActions().isEmpty());
    EXPECT_FALSE(screen->isExitGrooming());
    act("backPressed");
    EXPECT_TRUE(screen->isExitGrooming());
}

// The same press is heard before stroking starts and ignored after, so it is the stroking state
// that blocks it and not the button.
TEST_F(Grooming, PettingIsSwallowedWhileStroking) {
    quietly([&] { screen->showActions(eString("petting_actions"), true); });
    act("petting_1Pressed");
    EXPECT_TRUE(heard("action"));
    screen->startStroking();
    act("petting_1Pressed");
    EXPECT_FALSE(heard("action"));
    EXPECT_TRUE(screen->isStroking());
}

// The fixture never supplies an avatar, so the result must be the empty one: zero traces and a
// null actor.
TEST_F(Grooming, ABrushStrokeBeforeTheAvatarTracesNothing) {
    {
        eUIGroomingActivities::BrushTrace trace = screen->traceBrush(ePoint2(0.5f, 0.5f));
        EXPECT_EQ(trace.traces, 0);
        EXPECT_EQ(trace.actor, nullptr);
    }
}

} // namespace
