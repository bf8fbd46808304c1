// The infobox: the box's measured size and place for the kinds of content, the nodes the building
// pass makes (options as action nodes, a disabled option without one), the state cycle with its
// events, "accept", the options-added count across boxes, option actions that name no option,
// "pasteNumber", restart, and long content lists.
#include "engine/material/material.h"
#include "game/screens/infobox.h"
#include "game/screens/tests/screen_fixture.h"
#include "ui/ui_asset.h"
#include "ui/ui_factory.h"
#include "ui/ui_node.h"
#include "ui/ui_screen.h"
#include "ui/ui_text_area.h"

#include <functional>

namespace {

constexpr float P = eUIInfobox::MARGIN;

class Infobox : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        box = new eUIInfobox;
        box->begin(owner.get(), nullptr);
        picture = loadClampedMaterial("ui\\loadgame\\kropka.tga", 1, false);
    }
    void TearDown() override {
        box->end(owner.get(), nullptr);
        box = nullptr;
        picture = nullptr;
        ScreenTest::TearDown();
    }
    // Advances until the state is reached; the frames it took, or -1.
    int runUntil(int state) {
        for (int frame = 1; frame <= 200; ++frame) {
            box->advance(1.0f);
            if (box->getState() == state)
                return frame;
        }
        return -1;
    }
    // A box with the options, opened.
    void openWith(std::initializer_list<bool> enabled) {
        box->showText(eWString("Which way?"));
        int i = 0;
        for (bool on : enabled)
            box->addOption(eWString::format("way %d", i++), on);
        ASSERT_GT(runUntil(eUIInfobox::OPEN), 0);
        events();
    }
    // The nodes under the frame with the name.
    std::vector<eUINode*> framed(const char* name) const {
        std::vector<eUINode*> found;
        for (int i = 0; i < box->frame()->childCount(); ++i)
            if (box->frame()->child(i)->_name == name)
                found.push_back(box->frame()->child(i));
        return found;
    }

    eRef<eUIInfobox> box;
    eRef<eMaterial> picture;
};

// Sizes that need no font: lines, images and icons.
TEST_F(Infobox, TheBoxSizeFollowsLinesImagesAndIcons) {
    const float H = uiScreenHeight();
    struct Case {
        const char* name;
        std::function<void(eUIInfobox&, eMaterial*)> fill;
        bool centred;
        float width, height, top;
    };
    const Case cases[] = {
        // One line gets the shortened height: 15 - (2.5 + 12) + 24 + 15 - 3.
        {"one line", [](eUIInfobox& b, eMaterial*) { b.addLine(); }, false, 25.0f, 36.5f, H - 50.0f - 36.5f},
        {"two lines", [](eUIInfobox& b, eMaterial*) { b.addLine(), b.addLine(); }, false, 25.0f, 54.0f,
         H - 50.0f - 54.0f},
        // An image takes its height and the minimal space below it.
        {"image", [](eUIInfobox& b, eMaterial* m) { b.addPicture(eUIInfobox::IMAGE, m, 50.0f, 60.0f); },
         false, 25.0f, 94.0f, H - 50.0f - 94.0f},
        // An icon taller than the content sets the content's height.
        {"tall icon",
         [](eUIInfobox& b, eMaterial* m) {
             b.addLine(), b.addLine();
             b.addPicture(eUIInfobox::ICON, m, 40.0f, 100.0f);
         },
         false, 25.0f, 124.0f, H - 50.0f - 124.0f},
        // Centred whatever the bottom offset.
        {"centred", [](eUIInfobox& b, eMaterial* m) { b.addPicture(eUIInfobox::IMAGE, m, 50.0f, 60.0f); },
         true, 25.0f, 94.0f, (H - 94.0f) / 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box->_verticallyCentered = c.centred;
        box->_bottomOffset = c.centred ? 200.0f : 50.0f;
        c.fill(*box, picture.get());
        const eUIInfobox::Measure m = box->measure();
        EXPECT_FLOAT_EQ(m.width, c.width);
        EXPECT_FLOAT_EQ(m.height, c.height);
        EXPECT_FLOAT_EQ(m.top, c.top);
        box->layout();
        EXPECT_TRUE(box->elements().count() == 0);
        ASSERT_NE(box->frame(), nullptr);
        EXPECT_EQ(box->frame()->_name, eString("Frame"));
        EXPECT_FLOAT_EQ(box->frame()->getMaxSpace().x, c.width + 20.0f);
        EXPECT_FLOAT_EQ(box->frame()->getMaxSpace().y, c.height);
        EXPECT_FLOAT_EQ(box->frame()->_leftTop.y, c.top);
    }
}

// Tooltips reserve the tallest one's height, widen the box, and are kept as texts, not drawn.
TEST_F(Infobox, TooltipsReserveTheTallestHeightAndDrawNothing) {
    const eWString shortTip("Short.");
    const eWString longTip("A longer tooltip|over three lines|of the box.");
    box->addTooltip(longTip);
    const eUIInfobox::Measure alone = box->measure();
    box->close();
    box->addTooltip(shortTip);
    const eUIInfobox::Measure shortOnly = box->measure();
    box->close();
    box->addTooltip(shortTip);
    box->addTooltip(longTip);
    const eUIInfobox::Measure both = box->measure();
    EXPECT_GT(alone.height, shortOnly.height);
    EXPECT_FLOAT_EQ(both.height, alone.height);
    EXPECT_GT(both.width, 25.0f);
    box->layout();
    ASSERT_EQ(box->tooltips().count(), 2);
    EXPECT_EQ(box->tooltips()[1], longTip);
    EXPECT_TRUE(framed("container for text").empty());
    // Without options the accept hint is hidden and the box wants no cursor.
    EXPECT_EQ(box->acceptHint()->_blend, 0.0f);
    EXPECT_FALSE(box->wantsCursor());
}

// The building pass makes one container per text and option; enabled options become action nodes
// with their highlight, and a disabled one keeps its index but gets no action.
TEST_F(Infobox, EnabledOptionsBecomeActionNodesADisabledOneKeepsItsPlace) {
    box->showText(eWString("Ride out?"));
    box->addOption(eWString("Yes"), true);
    box->addOption(eWString("Not now"), false);
    box->addOption(eWString("No"), true);
    box->layout();
    EXPECT_EQ(box->optionCount(), 3);
    EXPECT_EQ(framed("container for text").size(), 1u);
    const std::vector<eUINode*> options = framed("container for option");
    ASSERT_EQ(options.size(), 3u);
    EXPECT_EQ(options[0]->_pressedAction, eString("option0"));
    EXPECT_EQ(options[0]->_selectAction, eString("selectionMovedTo0"));
    EXPECT_NE(options[0]->_onSelect, nullptr);
    EXPECT_TRUE(options[1]->_pressedAction.isEmpty());
    EXPECT_EQ(options[1]->child(0)->_blend, 0.5f);
    EXPECT_EQ(options[2]->_pressedAction, eString("option2"));
    ASSERT_EQ(box->actionNodes().count(), 2);
    EXPECT_EQ(box->actionNodes()[0], options[0]);
    EXPECT_EQ(box->actionNodes()[1], options[2]);
    EXPECT_EQ(box->optionEffectCount(), 2);
    EXPECT_EQ(box->acceptHint()->_blend, 1.0f);
    EXPECT_TRUE(box->wantsCursor());
    // Options sit below the text, one under the other.
    EXPECT_GT(options[0]->_leftTop.y, framed("container for text")[0]->_leftTop.y);
    EXPECT_GT(options[2]->_leftTop.y, options[1]->_leftTop.y);
}

// 0 closed, 1 opening on the first update with content, 2 open at the end of "show", 3 closing
// after an option, 0 again with "optionSelected" and "closed".
TEST_F(Infobox, TheStateCycleEndsWithTheChosenOption) {
    box->showText(eWString("Which way?"));
    box->addOption(eWString("left"), true);
    box->addOption(eWString("right"), true);
    EXPECT_EQ(box->getState(), eUIInfobox::CLOSED);
    box->advance(1.0f);
    EXPECT_EQ(box->getState(), eUIInfobox::OPENING);
    EXPECT_GT(runUntil(eUIInfobox::OPEN), 0);
    EXPECT_EQ(box->getOptionSelected(), -1);
    box->processAction(eString("option1"));
    EXPECT_EQ(box->getState(), eUIInfobox::CLOSING);
    EXPECT_GT(runUntil(eUIInfobox::CLOSED), 0);
    EXPECT_EQ(box->getOptionSelected(), 1);
    EXPECT_EQ(events(), (std::vector<std::string>{"endPlayEffect", "endPlayEffect", "optionSelected",
                                                  "closed", "endPlayEffect"}));

    // "close" without a choice: only "closed".
    openWith({true, true});
    box->close();
    EXPECT_EQ(box->getState(), eUIInfobox::CLOSING);
    EXPECT_GT(runUntil(eUIInfobox::CLOSED), 0);
    EXPECT_EQ(box->getOptionSelected(), -1);
    EXPECT_EQ(events(), (std::vector<std::string>{"closed", "endPlayEffect"}));
}

// "accept" on a one-option box reports option 0 and stays open; with two options it only sends
// "accept", and only while open.
TEST_F(Infobox, AcceptReportsTheOnlyOptionWithoutClosing) {
    openWith({true});
    box->processAction(eString("accept"));
    EXPECT_EQ(box->getOptionSelected(), 0);
    EXPECT_EQ(box->getState(), eUIInfobox::OPEN);
    EXPECT_EQ(events(), (std::vector<std::string>{"optionSelected", "accept"}));

    box->processAction(eString("option0"));
    runUntil(eUIInfobox::CLOSED);
    openWith({true, true});
    box->processAction(eString("accept"));
    EXPECT_EQ(box->getOptionSelected(), -1);
    EXPECT_EQ(events(), std::vector<std::string>{"accept"});
    box->processAction(eString("option0"));
    box->processAction(eString("accept"));
    EXPECT_EQ(events(), std::vector<std::string>{});
}

// "addOption" counts on across boxes until "setText"; the option actions count from 0 per box.
TEST_F(Infobox, AddedOptionsCountAcrossBoxesUntilSetText) {
    EXPECT_EQ(box->addOption(eWString("a"), true), 0);
    EXPECT_EQ(box->addOption(eWString("b"), true), 1);
    ASSERT_GT(runUntil(eUIInfobox::OPEN), 0);
    box->processAction(eString("option0"));
    runUntil(eUIInfobox::CLOSED);
    EXPECT_EQ(box->addOption(eWString("c"), true), 2);
    box->advance(1.0f);
    EXPECT_EQ(box->actionNodes()[0]->_pressedAction, eString("option0"));
    // An empty text closes the box but keeps the count.
    box->showText(eWString());
    EXPECT_EQ(box->addOption(eWString("d"), true), 3);
    box->showText(eWString("again"));
    EXPECT_EQ(box->addOption(eWString("e"), true), 0);
}

// An option number outside the laid-out box, or none, is ignored with a warning naming the action.
TEST_F(Infobox, OptionActionsNamingNoOptionAreIgnored) {
    // Before any layout there is no option and no "show" to play.
    std::string warned = consoleOf([&] { box->processAction(eString("option0")); });
    EXPECT_NE(warned.find("option0"), std::string::npos) << warned;
    openWith({true, true, true});
    for (const char* action : {"option3", "option99", "options"}) {
        SCOPED_TRACE(action);
        warned = consoleOf([&] { box->processAction(eString(action)); });
        EXPECT_NE(warned.find(action), std::string::npos) << warned;
        EXPECT_EQ(box->getState(), eUIInfobox::OPEN);
        EXPECT_EQ(box->getOptionSelected(), -1);
    }
    box->processAction(eString("selectionMovedTo1"));
    EXPECT_EQ(box->getState(), eUIInfobox::OPEN);
    EXPECT_EQ(events(), std::vector<std::string>{});
}

TEST_F(Infobox, PasteNumberAppendsToTheLastElementOrDoesNothing) {
    box->pasteNumber(7);
    EXPECT_EQ(box->elements().count(), 0);
    box->addText(eWString("Apples: "));
    box->pasteNumber(-12);
    ASSERT_EQ(box->elements().count(), 1);
    EXPECT_EQ(box->elements()[0].text, eWString("Apples: -12"));
}

// A restart while open leaves the box closed and empty; content while open waits for the next
// opening; "setOnScreenPosition" before content does not move the next box.
TEST_F(Infobox, RestartAndPositionLeaveTheNextBoxAsNew) {
    openWith({true, true});
    box->addText(eWString("later"));
    EXPECT_EQ(box->elements().count(), 1);
    box->restart();
    EXPECT_EQ(box->getState(), eUIInfobox::CLOSED);
    EXPECT_EQ(box->elements().count(), 0);
    EXPECT_EQ(box->acceptHint()->_blend, 0.0f);

    box->setOnScreenPosition(0.1f, 0.1f, 0.5f, 0.5f);
    box->addLine();
    box->advance(1.0f);
    EXPECT_FLOAT_EQ(box->screenArea()->getMaxSpace().y, uiScreenHeight());
    EXPECT_FLOAT_EQ(box->frame()->_leftTop.y, uiScreenHeight() - 50.0f - 36.5f);
}

// The element list has no fixed bound.
TEST_F(Infobox, ALongContentListLaysOut) {
    for (int i = 0; i < 300; ++i) {
        box->addText(eWString::format("line %d", i));
        box->addOption(eWString::format("option %d", i), i % 3 != 0);
        box->addTooltip(eWString::format("tip %d", i));
    }
    box->layout();
    EXPECT_EQ(box->optionCount(), 300);
    EXPECT_EQ(box->tooltips().count(), 300);
    EXPECT_EQ(box->actionNodes().count(), 200);
}

} // namespace
