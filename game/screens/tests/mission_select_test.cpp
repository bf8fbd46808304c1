// The mission list on a small asset: rows by mission type and their switch effects, hidden rows
// beyond the listed missions, empty results, locks, the choice and its event, and row numbers
// outside the five rows.
#include "game/rules/mission_manager.h"
#include "game/screens/mission_select.h"
#include "game/screens/tests/quiz_screens_support.h"
#include "game/screens/tests/screen_fixture.h"
#include "ui/ui_text_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace quizkit;

// Root nodes: name0..4, result0..4, mission0..4, then one hidden picture per effect.
const char* const EFFECTS[] = {
    "show", "show_missions", "show_scroll", "switch_to_dressage", "switch_to_jumping", "switch_to_cross"};

// Effects address their pictures by position among the root nodes, so the order in which roots are
// appended must match the running index. Each picture is named "fx_" plus its effect, which lets a
// test read from its blend whether the effect has played.
std::string missionsAsset() {
    std::string roots, effects;
    for (const char* prefix : {"name", "result", "mission"})
        for (int i = 0; i < 5; ++i)
            roots += text((prefix + std::to_string(i)).c_str());
    // Three prefixes with five rows each fill positions 0 to 14, so the first effect picture is
    // 15. The six effects take 15 to 20, "selected0" to "selected4" 21 to 25, and "unlock0" to
    // "unlock4" 26 to 30.
    int index = 15;
    for (const char* effect : EFFECTS) {
        roots += hidden((std::string("fx_") + effect).c_str());
        effects += blendOn(effect, index++, 1);
    }
    for (const char* prefix : {"selected", "unlock"})
        for (int i = 0; i < 5; ++i) {
            const std::string name = prefix + std::to_string(i);
            roots += hidden(("fx_" + name).c_str());
            effects += blendOn(name, index++, 1);
        }
    return asset(roots, effects);
}

struct Mission {
    int number;
    int type;
    bool unlocked;
    int result;
};

// Replaces the whole mission block instead of adding to it: missions not listed get type 0, locked
// and without a result. The number indexes the records unchecked, so it must be below MISSIONS.
// The manager is reset after the write so that it does not go on with the earlier block.
void setMissions(std::initializer_list<Mission> missions) {
    eMissionRecord records[eMissionManager::MISSIONS] = {};
    for (int i = 0; i < eMissionManager::MISSIONS; ++i)
        records[i].id = i;
    for (const Mission& m : missions) {
        records[m.number].setup = m.type;
        records[m.number].unlocked = m.unlocked ? 1 : 0;
        // The record's word after the flags holds the result.
        records[m.number].reserved = m.result;
    }
    theGame.writeSaveBlock(eMissionManager::BLOCK, records, eMissionManager::BLOCK_SIZE);
    theMissionManager.reset();
}

class MissionSelect : public ::testing::Test {
protected:
    MissionSelect() {
        theLang.tolerateMissingTags = true;
        // For type 3 this gives row 0 mission 2, unlocked with result 87, and row 1 mission 5,
        // locked without a result. Mission 7 has type 1 and must stay out of that list.
        setMissions({{2, 3, true, 87}, {5, 3, false, 0}, {7, 1, true, 12}});
        screen = host.begin(owner.get());
    }
    // The language table is global, so the tolerance is switched off again for other tests.
    ~MissionSelect() override { theLang.tolerateMissingTags = false; }

    // Effects advance only with updates, so blends are read after a few of them.
    void settle() {
        for (int i = 0; i < 3; ++i)
            screen->update(nullptr);
    }
    float fx(const std::string& effect) {
        return screen->getNode(eString(("fx_" + effect).c_str()))->getBlend();
    }
    // The cast is unchecked: the prefix and row must name one of the asset's text nodes.
    std::string textOf(const char* prefix, int row) {
        auto* area = static_cast<eUITextArea*>(screen->getNode(eString::format("%s%d", prefix, row)));
        return narrow(area->getText());
    }

    ScreenHost<eUIMissionSelect> host{missionsAsset()};
    eRef<RecordingActor> owner = new RecordingActor;
    eUIMissionSelect* screen = nullptr;
};

TEST_F(MissionSelect, ListsTheTypesMissionsAndHidesTheRestOfTheRows) {
    screen->_missionType = 4;
    // The missions change after the screen has begun but before show(), so the rows must come from
    // the data current at show().
    setMissions({{2, 4, true, 87}, {5, 4, false, 0}});
    screen->show(true);
    settle();
    EXPECT_FLOAT_EQ(fx("switch_to_cross"), 1.0f) << "type 4 is cross-country too";
    ASSERT_EQ(screen->listed().size(), 2u);
    EXPECT_EQ(textOf("result", 0), "87");
    EXPECT_EQ(textOf("result", 1), "") << "result 0 is no result";
    EXPECT_NE(textOf("name", 0), "") << "the row shows its mission's tag";
    EXPECT_FLOAT_EQ(fx("unlock0"), 1.0f);
    EXPECT_FLOAT_EQ(fx("unlock1"), 0.0f);
    // Only two missions are listed, so rows 2 to 4 have nothing to show and their mission nodes
    // are blended out.
    for (int row = 2; row < 5; ++row)
        EXPECT_FLOAT_EQ(screen->getNode(eString::format("mission%d", row))->getBlend(), 0.0f) << row;
    EXPECT_FLOAT_EQ(screen->getNode("mission0")->getBlend(), 1.0f);
}

TEST_F(MissionSelect, ATypeWithoutASwitchKeepsTheRows) {
    screen->_missionType = 3;
    screen->show(true);
    settle();
    // No mission has type 5, so a rebuilt list would be empty; the two rows still there are those
    // of type 3.
    screen->_missionType = 5;
    screen->show(true);
    settle();
    EXPECT_EQ(screen->listed().size(), 2u) << "type 5 leaves the list as it was";
    EXPECT_EQ(textOf("result", 0), "87");
    EXPECT_FLOAT_EQ(fx("switch_to_dressage"), 0.0f);
    EXPECT_FLOAT_EQ(fx("switch_to_jumping"), 0.0f);
}

TEST_F(MissionSelect, ChoosesOnlyUnlockedListedRows) {
    screen->_missionType = 3;
    screen->show(true);
    settle();
    owner->received.clear();
    struct Case {
        const char* action;
        bool warns;
        bool chosen;
    };
    const Case cases[] = {
        {"depressed1", false, false}, // locked
        {"depressed3", false, false}, // no mission in the row
        {"depressed7", true, false},  // no such row
        {"depressed", true, false},   // no number
        {"depressed0", false, true},
    };
    for (const Case& c : cases) {
        // Cleared for each case so that the count below covers this action alone.
        owner->received.clear();
        const std::string console = consoleOf([&] { screen->processAction(eString(c.action)); });
        // Only a number that names none of the five rows warns. Row 3 exists but holds no mission,
        // and row 1 is locked; both are refused silently.
        EXPECT_EQ(console.find("WARNING: index out of range") != std::string::npos, c.warns) << c.action;
        EXPECT_EQ(std::count(owner->received.begin(), owner->received.end(), "missionSelected") == 1,
                  c.chosen)
            << c.action;
        // The action ID is recorded even when the choice is refused, so it alone does not tell
        // that a mission was chosen.
        EXPECT_EQ(screen->getActionID(), eString(c.action));
    }
    // Row 0 lists mission 2, so the selection is 2.
    EXPECT_EQ(screen->getSelection(), 2) << "the mission's number, not its row";
    screen->restart();
    EXPECT_EQ(screen->getSelection(), 2) << "a restart keeps the choice";
}

TEST_F(MissionSelect, SelectionHighlightsOnlyUnlockedRows) {
    screen->_missionType = 3;
    screen->show(true);
    settle();
    // The locked row is selected first and must stay dark, while the unlocked row after it lights
    // up; deselecting that row plays its highlight back to 0.
    screen->processAction(eString("selected1"));
    screen->processAction(eString("selected0"));
    settle();
    EXPECT_FLOAT_EQ(fx("selected1"), 0.0f);
    EXPECT_FLOAT_EQ(fx("selected0"), 1.0f);
    screen->processAction(eString("deselected0"));
    settle();
    EXPECT_FLOAT_EQ(fx("selected0"), 0.0f);
}

} // namespace
