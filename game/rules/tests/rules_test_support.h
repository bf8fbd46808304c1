// What the game-rules tests share: the class table with the rules' classes, a media folder
// whose local common path holds the level list and receives the save files, theGame read from
// a list of levels, a PC memory card, and every rule manager back as a run starts, before and
// after each test.
#pragma once

#include "data/data_classes.h"

#include "engine/scene/loading/scene_classes.h"
#include "game/framework/gamelet/framework_classes.h"
#include "game/framework/progress/level_list.h"
#include "game/framework/progress/progress_links.h"
#include "game/framework/save/memory_card_win32.h"
#include "game/rules/hall_of_fame.h"
#include "game/rules/meta_game.h"
#include "game/rules/mission_manager.h"
#include "game/rules/ng_event_sys.h"
#include "game/rules/quest_tracker.h"
#include "game/rules/quiz_manager.h"
#include "game/rules/results_manager.h"
#include "game/rules/rules_classes.h"
#include "game/rules/ui_icon_manager.h"
#include "io/save_game.h"
#include "lang/math/geometry.h"
#include "lang/random.h"
#include "lang/registration.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "script/vocabulary/vocabulary_classes.h"
#include "testing/file_layer_test.h"
#include "testing/golden_file.h"
#include "xml/xml_classes.h"

#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

inline void registerRulesTestClasses() {
    if (ClassTable::isRegistered())
        return;
    bindScriptVocabularyClasses();
    bindScriptRuntimeClasses();
    bindXmlClasses();
    bindDataClasses();
    bindSceneClasses();
    ClassTable::bind(frameworkClassRegistrations());
    bindGameRulesClasses();
    ClassTable::registerAll();
}

// A singleton as it is when the run starts.
template <class Singleton>
void renew(Singleton& singleton) {
    singleton.~Singleton();
    new (&singleton) Singleton();
}

inline void renewRuleManagers() {
    renew(theMetaGame);
    renew(theResultsManager);
    renew(theHOF);
    renew(theMissionManager);
    renew(theQuizManager);
    renew(theQuestTracker);
    renew(theUIIconManager);
    setUnlockAllRequested(false);
}

// The bytes as lines of 16, each "<offset>: <hex bytes>", for golden files a reviewer can read.
inline std::string hexDump(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::string text;
    char line[96];
    for (std::size_t at = 0; at < size; at += 16) {
        int n = std::snprintf(line, sizeof line, "%06zx:", at);
        for (std::size_t i = at; i < at + 16 && i < size; ++i)
            n += std::snprintf(line + n, sizeof line - std::size_t(n), " %02x", bytes[i]);
        text += line;
        text += '\n';
    }
    return text;
}

class RulesTest : public FileLayerTest {
protected:
    static void SetUpTestSuite() { registerRulesTestClasses(); }

    void SetUp() override {
        installProgressLinks();
        resetGame();
        card = new eMemoryCardWin32;
        theMC = card.get();
        renewRuleManagers();
        savedSeed = randomSeed;
    }
    void TearDown() override {
        randomSeed = savedSeed;
        renewRuleManagers();
        theMC = nullptr;
        card = nullptr;
        setSaveSizeLink(nullptr);
        resetGame();
    }

    // The level list from levels.ini lines; the current level by index.
    static void useLevels(const std::vector<std::string>& lines, int current = -1) {
        stdoutOf([&] {
            theGame.forgetLevels();
            for (const std::string& line : lines)
                theGame.parseLevelsLine(line.c_str());
        });
        theGame.setCurrentLevel(current);
    }

    static void resetGame() {
        stdoutOf([] {
            theGame.forgetLevels();
            theGame.discardSession();
            theGame.newGame();
            theGame.clearDirty();
        });
        theGame.setCurrentLevel(-1);
    }

    eRef<eMemoryCardWin32> card;
    std::uint32_t savedSeed = 0;
};
