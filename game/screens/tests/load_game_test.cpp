// The load-game screen: rows as action nodes (an empty row in load mode is not pressable under
// pointer control), selection and confirmation with their events, "back" after a selection, the
// corrupted row, the difficulty texts, slot numbers outside the six, and the button-control
// preselection when the screen has opened.
#include "data/lang.h"

#include "engine/window/pads.h"
#include "game/screens/load_game.h"
#include "game/screens/tests/screen_fixture.h"
#include "ui/ui_node.h"
#include "ui/ui_text_area.h"

#include <algorithm>

namespace {

class LoadGame : public ScreenTest {
protected:
    void TearDown() override {
        if (screen)
            screen->end(owner.get(), nullptr);
        screen = nullptr;
        setPadControlType(-1);
        ScreenTest::TearDown();
    }
    eUILoadGame* begun(bool loadMode, int controlType) {
        setPadControlType(controlType);
        screen = new eUILoadGame;
        screen->_isLoadMode = loadMode;
        screen->begin(owner.get(), nullptr);
        screen->restart();
        return screen.get();
    }
    // The owner's events since the last call, without the effect ends.
    std::vector<std::string> heard() {
        std::vector<std::string> kept;
        for (const std::string& e : events())
            if (e != "endPlayEffect")
                kept.push_back(e);
        return kept;
    }
    // "show" played forwards and run to its end.
    void open() {
        screen->playEffect(eString("show"), 0, true);
        run();
    }
    void run() {
        for (int i = 0; i < 200; ++i)
            screen->updateFrames(1.0f);
    }

    eRef<eUILoadGame> screen;
};

TEST_F(LoadGame, InLoadModeOnlyFilledRowsArePressable) {
    begun(true, 0);
    for (int i = 0; i < eUILoadGame::SLOTS; ++i) {
        EXPECT_TRUE(screen->row(i)->_pressedAction.isEmpty()) << i;
        EXPECT_EQ(screen->row(i)->_selectAction, eString::format("selectionChangedTo%d", i));
        EXPECT_NE(screen->row(i)->_onSelect, nullptr);
    }
    screen->setSlotName(1, eWString("Anna"));
    screen->setSlotName(3, eWString("#corrupted#"));
    EXPECT_EQ(screen->row(1)->_pressedAction, eString("pressedSlot1"));
    EXPECT_EQ(screen->row(3)->_pressedAction, eString("pressedSlot3"));
    const eArray<eUINode*>& nodes = screen->actionNodes();
    EXPECT_NE(std::find(nodes.begin(), nodes.end(), screen->row(1)), nodes.end());
    // The corrupted row is red, empty on the PC, and still filled.
    EXPECT_TRUE(screen->slotText(3)->getText().isEmpty());
    EXPECT_EQ(screen->slotText(3)->_fontColor.y, 0.0f);
    EXPECT_EQ(screen->slotText(3)->_fontColor.x, 1.0f);
    EXPECT_EQ(screen->slotText(1)->_fontColor.y, 1.0f);
    EXPECT_TRUE(screen->isSlotFilled(3));

    screen->processAction(eString("pressedSlot0"));
    EXPECT_EQ(screen->getSelectedSlot(), -1);
    EXPECT_EQ(heard(), std::vector<std::string>{});
    screen->processAction(eString("pressedSlot1"));
    EXPECT_EQ(screen->getSelectedSlot(), 1);
    EXPECT_EQ(screen->marker(1)->_blend, 1.0f);
    EXPECT_EQ(screen->okButton()->_blend, 1.0f);
    screen->processAction(eString("pressedSlot3"));
    EXPECT_EQ(screen->marker(1)->_blend, 0.0f);
    EXPECT_EQ(screen->marker(3)->_blend, 1.0f);
    EXPECT_EQ(heard(), (std::vector<std::string>{"slotSelected", "slotSelected"}));

    // A restart empties every row and makes them unpressable again.
    screen->restart();
    EXPECT_FALSE(screen->isSlotFilled(1));
    EXPECT_TRUE(screen->row(1)->_pressedAction.isEmpty());
    EXPECT_EQ(screen->getSelectedSlot(), -1);
    EXPECT_EQ(screen->marker(3)->_blend, 0.0f);
}

// New game: every row can be chosen; OK, once the panel is named, confirms; "back" after a
// selection still ends with "back".
TEST_F(LoadGame, OkConfirmsAndBackEndsWithBack) {
    begun(false, 0);
    for (int i = 0; i < eUILoadGame::SLOTS; ++i)
        EXPECT_EQ(screen->row(i)->_pressedAction, eString::format("pressedSlot%d", i));
    EXPECT_TRUE(screen->okButton()->_pressedAction.isEmpty());
    open();
    screen->processAction(eString("pressedSlot4"));
    screen->setInfoName(eWString("Anna"));
    EXPECT_EQ(screen->nameText()->getText(), eWString("Anna"));
    EXPECT_EQ(screen->okButton()->_pressedAction, eString("ok"));
    screen->processAction(eString("ok"));
    EXPECT_EQ(screen->infoPanel()->_blend, 0.0f);
    run();
    EXPECT_EQ(heard(), (std::vector<std::string>{"slotSelected", "selectionConfirmed"}));
    EXPECT_EQ(screen->getSelectedSlot(), 4);

    screen->restart();
    open();
    screen->processAction(eString("pressedSlot2"));
    screen->processAction(eString("back"));
    run();
    EXPECT_EQ(heard(), (std::vector<std::string>{"slotSelected", "back"}));
}

TEST_F(LoadGame, PanelTexts) {
    begun(true, 0);
    struct Case {
        float level;
        const char* tag;
    };
    for (const Case& c :
         {Case{0.0f, "slot_selection_difficulty_amateur"}, Case{2.0f, "slot_selection_difficulty_expert"},
          Case{1.5f, "slot_selection_difficulty_expert"},
          Case{1.0f, "slot_selection_difficulty_professional"},
          Case{-1.0f, "slot_selection_difficulty_professional"}}) {
        SCOPED_TRACE(c.level);
        screen->setInfoDifficulty(c.level);
        EXPECT_EQ(screen->difficultyText()->getText(), theLang.convert(c.tag));
    }
    screen->setInfoMedals(3.9f, 0.0f, 12.0f);
    EXPECT_EQ(screen->medalText(0)->getText(), eWString("3"));
    EXPECT_EQ(screen->medalText(1)->getText(), eWString("0"));
    EXPECT_EQ(screen->medalText(2)->getText(), eWString("12"));
    screen->setInfoVisible(true);
    EXPECT_EQ(screen->infoPanel()->_blend, 1.0f);
}

// Slot numbers from action names or the script outside 0..5 are ignored with a warning.
TEST_F(LoadGame, SlotNumbersOutsideTheSixAreIgnored) {
    begun(false, 1);
    for (const char* action : {"pressedSlot6", "pressedSlot-1", "pressedSlotX", "selectionChangedTo9"}) {
        SCOPED_TRACE(action);
        const std::string warned = consoleOf([&] { screen->processAction(eString(action)); });
        EXPECT_NE(warned.find(action), std::string::npos) << warned;
        EXPECT_EQ(screen->getSelectedSlot(), -1);
    }
    const std::string warned = consoleOf([&] { screen->setSlotName(6, eWString("x")); });
    EXPECT_NE(warned.find("slot 6"), std::string::npos) << warned;
    EXPECT_EQ(heard(), std::vector<std::string>{});
}

// Button control: the slot preselected when "show" has opened, and a second press confirming.
TEST_F(LoadGame, ButtonControlPreselectsASlot) {
    struct Case {
        bool loadMode;
        std::vector<int> filled;
        int selected;
        bool event;
    };
    const Case cases[] = {
        {true, {2, 4}, 2, true},
        {true, {}, 0, false},
        {false, {0, 1}, 2, false},
        {false, {}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.loadMode << " " << c.filled.size());
        begun(c.loadMode, 1);
        for (int slot : c.filled)
            screen->setSlotName(slot, eWString("Rider"));
        screen->setInfoVisible(true);
        open();
        EXPECT_EQ(screen->getSelectedSlot(), c.selected);
        EXPECT_EQ(screen->marker(c.selected)->_blend, 1.0f);
        EXPECT_EQ(screen->infoPanel()->_blend, c.event ? 1.0f : 0.0f);
        EXPECT_EQ(heard(), c.event ? std::vector<std::string>{"slotSelected"} : std::vector<std::string>{});
        screen->end(owner.get(), nullptr);
    }
    begun(false, 1);
    open();
    heard();
    screen->processAction(eString("pressedSlot0"));
    run();
    EXPECT_EQ(heard(), (std::vector<std::string>{"slotSelected", "selectionConfirmed"}));
}

} // namespace
