// What the game-progress tests share: a media folder whose local common path holds the list
// files and the save slots, and theGame, theAutosaver and a PC memory card put back to a run's
// start before and after every test.
#pragma once

#include "game/framework/gamelet/framework_classes.h"
#include "game/framework/progress/level_list.h"
#include "game/framework/save/autosaver.h"
#include "game/framework/save/hall_of_fame_link.h"
#include "game/framework/save/memory_card_win32.h"
#include "io/save_game.h"
#include "testing/file_layer_test.h"

#include <string>

// A hall of fame of the tests' own, linked in while on.
inline bool hallOfFameDirtyForTests = false;
inline void hallOfFameLinkForTests(bool on) {
    struct TestHallOfFame : eHallOfFameLink {
        bool isDirty() const override { return hallOfFameDirtyForTests; }
        void clearDirty() override { hallOfFameDirtyForTests = false; }
    };
    static TestHallOfFame link;
    setHallOfFameLink(on ? &link : nullptr);
}

inline void resetTheGame() {
    stdoutOf([] {
        theGame.forgetLevels();
        theGame.discardSession();
        for (const char* option : {"-esg", "-ssg", "-$=0", "-c=0", "-s=0"})
            theGame.parseGameOption(eString(option));
        theGame.newGame();
        theGame.clearDirty();
        theGame.setProfileName(eWString());
        theGame.unApplyProfileName();
        if (theGame.isCheatActive())
            theGame.leaveCheatEntering();
    });
    theGame.sameLevelNamesForMP = 0;
    theGame.doNotLocalizeLevelNames = false;
}

class ProgressTest : public FileLayerTest {
protected:
    void SetUp() override {
        registerFrameworkClasses();
        resetTheGame();
        card = new eMemoryCardWin32;
        theMC = card.get();
    }
    void TearDown() override {
        theMC = nullptr;
        card = nullptr;
        setSaveSizeTest(nullptr);
        resetTheGame();
    }

    static eLevelList& game() { return theGame; }

    void putLists(const std::string& levels, const std::string& items) {
        put("local/levels.ini", levels);
        put("local/items.ini", items);
        put("local/scripts/persistent_floats.def", "#define PFA_lives 9\n#define AID_horse 10\n");
    }

    eRef<eMemoryCardWin32> card;
};
