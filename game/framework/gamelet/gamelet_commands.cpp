/*
 * Carries out the integer command codes that menus, scripts and the load test leave in
 * pendingCommand, and answers the script messages addressed to the gamelet. processCommand works
 * as a chain: some codes act and return, others are rewritten into a 1-based level number that
 * falls through to the range test further down and ends in loadLevelByIndex. The message handler
 * mostly changes fields or posts a code, so a level load or a quit asked for by a script happens
 * later, outside the script's own call. The pending code is a single slot, so a later post
 * replaces an earlier one.
 */
#include "engine/app/main_loop.h"
#include "engine/material/bitmap.h"
#include "game/framework/gamelet/gamelet.h"
#include "game/framework/multiplayer/mp_game.h"
#include "game/framework/net/net_mgr.h"
#include "game/framework/progress/level_desc.h"
#include "game/framework/progress/level_list.h"
#include "game/framework/save/memory_card.h"
#include "lang/boxes.h"
#include "lang/msg.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"
#include "platform/log.h"
#include "script/vocabulary/boxes.h"
#include "sound/gadgets/music_manager.h"

#include <iostream>

namespace {

constexpr eErrorSite ACTIVATE_NEEDS_INT{".\\zub2main.cpp", 2884};

// The default colour is restored before the newline, and the flush puts the banner out before the
// work that follows it.
void logColored(std::ostream& (*color)(std::ostream&), const char* text) {
    std::cout << color << text << colorDefault << "\n";
    std::cout.flush();
}

// Starts the net game a command asks for; on failure the net game ends and one local player
// is left.
bool startNetSession(int host) {
    if (theNetMgr.startNetGame(host))
        return true;
    theNetMgr.endNetGame();
    theMPGame.resetToSinglePlayer();
    return false;
}

// The mode has to be set before the load, because openLevel copies theGame's mode back into
// isMultiplayer and derives the level's group from it. Both lists start at their level 1.
void switchLevelList(eZub2Gamelet& gamelet, bool multiplayer) {
    gamelet.isMultiplayer = multiplayer;
    if (theNetMgr.isNetGameOn())
        theNetMgr.endNetGame();
    theGame.setMPMode(multiplayer);
    theMPGame.resetToSinglePlayer();
    if (multiplayer)
        theMPGame.requestedPlayers = 2;
    gamelet.levelName = eString();
    gamelet.selectLevelByName();
    gamelet.loadLevelByIndex(1);
}

int activateLevelByIdx(eMsg* msg) {
    // The cast below is valid for an eIntMsg only, so this check must come first and must not
    // return on a mismatch.
    if (!msg->isKindOf(&eIntMsg::typeInfo))
        eErrorfAt(ACTIVATE_NEEDS_INT, "activateLevelByIdx requires int msg !");
    int n = static_cast<eIntMsg*>(msg)->value();
    eLogf("activateLevelByIdx(): idx = %i [1_based]\n", n);
    // Entry n + 1 exists only up to count - 2; other values change nothing.
    if (n >= -1 && n <= theGame.getCount() - 2) {
        // With 30 entries, n = 28 is the largest accepted value and opens entry 29, the last; n =
        // -1 opens entry 0. An n outside the range still returns 1, as handled.
        eLevelDesc* level = theGame.level(n + 1);
        eLogf(level->available ? "level '%s' already accessible\n" : "level '%s' is now accessible\n",
              level->diskName.c_str());
        level->makeAvailable();
    }
    return 1;
}

} // namespace

// The order of the tests matters, since a rewritten code is matched by the tests below it and not
// by those above. A code that matches nothing ends in the default branch without effect.
void eZub2Gamelet::processCommand(int code) {
    int count = theGame.getCount();
    if (code == CMD_JOIN_SESSION) {
        if (theNetMgr.isNetGameOn())
            theNetMgr.endNetGame();
        if (!startNetSession(0))
            return;
        // startLevel is either a list number, taken by the range test below, or NAMED_LEVEL, taken
        // by the switch. If the session fails to start, the command ends with the current level
        // still running.
        code = startLevel;
    }
    if (code == CMD_BLOCK_NET_LEVELS || code == CMD_UNBLOCK_NET_LEVELS) {
        blockNetLevelCommands = code == CMD_BLOCK_NET_LEVELS;
        return;
    }
    // 8192 becomes level 1 and 8291 becomes level 100. While blocked, the code is left as it is
    // and matches nothing further down.
    if (code >= CMD_NET_LEVEL_FIRST && code <= CMD_NET_LEVEL_LAST && !blockNetLevelCommands) {
        theMPGame.requestedPlayers = 2;
        theNetMgr.setServerAddress(eString());
        theMPGame.setViewMode(0);
        if (!startNetSession(0))
            return;
        code = code - CMD_NET_LEVEL_FIRST + 1;
    }
    if (code == CMD_1488) {
        onCommand1488();
        return;
    }
    if (code == CMD_RELOAD) {
        reloadCurrentLevel();
        return;
    }
    if (code == CMD_NEXT_LEVEL && loadedLevel >= 1 && loadedLevel <= count) {
        theGame.clearCheckPointData();
        // From the last level this gives count + 1, which the 1 to count test below rejects.
        code = loadedLevel + 1;
    }
    if (code == CMD_LOAD_FIRST)
        loadLevelByIndex(1);
    if (code >= CMD_CHOOSE_LEVEL && code < CMD_CHOOSE_LEVEL + count) {
        onLevelChosen();
        code = code - CMD_CHOOSE_LEVEL + 1;
    }
    if (code == CMD_CONTINUE) {
        // The stored value is zero-based: 5 continues at level 6. Zero is special and goes to
        // level 2 with the checkpoint data cleared.
        if (theGame.getLastVisitedLevel() == 0) {
            theGame.clearCheckPointData();
            code = 2;
        } else {
            code = theGame.getLastVisitedLevel() + 1;
        }
    }
    // 20480 loads level 1, and 20581, which is 20480 + 101, loads the named level. Clearing the
    // checkpoint data first makes the level start from its beginning.
    if ((code >= CMD_FRESH_LEVEL && code < CMD_FRESH_LEVEL + count) || code == CMD_FRESH_NAMED_LEVEL) {
        theGame.clearCheckPointData();
        theGame.setPersistentFloat(17, -1.0f);
        loadLevelByIndex(code == CMD_FRESH_NAMED_LEVEL ? NAMED_LEVEL : code - CMD_FRESH_LEVEL + 1);
        return;
    }
    if (code >= CMD_CHAPTER && code <= CMD_CHAPTER + 8) {
        // Codes 21504 to 21512 give chapters 0 to 8; enterChapter answers with a zero-based level,
        // hence the + 1.
        int level = theGame.enterChapter(code - CMD_CHAPTER);
        loadLevelByIndex(level + 1);
        return;
    }
    if (code >= 1 && code <= count) {
        loadLevelByIndex(code);
        return;
    }
    switch (code) {
    case NAMED_LEVEL:
        loadLevelByIndex(NAMED_LEVEL);
        break;
    case CMD_RESTART:
        theMusicManager.mute();
        restartLevel();
        break;
    case CMD_QUICK_SAVE:
        saveObserver();
        break;
    case CMD_MC_NEW_GAME:
        logColored(colorRed, "----------------------- MC NEW GAME --------------------");
        sendNewGameMessage();
        onNewGameSelected();
        break;
    case CMD_MP_LIST:
    case CMD_MP_LIST2:
        // Same condition as the beginSession call in finishLevel, so a session is ended where one
        // was begun. It must be tested before switchLevelList changes the mode.
        if (loadedLevel != NAMED_LEVEL && !theGame.isMPMode())
            theGame.endSession();
        theGame.abandonGame();
        switchLevelList(*this, true);
        break;
    case CMD_START_MATCH:
        theNetMgr.startMatch();
        break;
    case CMD_SP_LIST:
        switchLevelList(*this, false);
        break;
    case CMD_NEW_GAME:
        theGame.newGame();
        onNewGameStarted();
        loadLevelByIndex(1);
        break;
    case CMD_QUIT:
        // The level is freed before the net game ends. The quit call after that needs its global
        // qualifier: the member requestQuit would merely post CMD_QUIT again.
        freeLevelData();
        // Leaving ends the net game: peers hear the bye, a demo being recorded is completed.
        if (theNetMgr.isNetGameOn())
            theNetMgr.endNetGame();
        ::requestQuit();
        break;
    case CMD_PROFILE_SAVED:
        logColored(colorGreen, "-------------------- MC_PROFILE_SAVED ------------------");
        onProfileSaved();
        break;
    default:
        // Codes 1024 to 1029 select profiles 0 to 5. The new-game message goes out even when there
        // is no memory card object.
        if (code >= CMD_SAVEGAME_FIRST && code <= CMD_SAVEGAME_LAST) {
            logColored(colorGreen, "-------------------- MC_SAVEGAMEx ------------------");
            sendNewGameMessage();
            if (theMC)
                theMC->setActiveProfile(code - CMD_SAVEGAME_FIRST);
        }
        break;
    }
}

// Returns 1 for a message that was handled, 0 for a rebuild request that changes nothing, and -1
// for an unknown name or an argument of the wrong type.
int gameletMsgHandler(eObject* object, eMsg* msg) {
    // Class messages ("parseOption" at start-up) come without an instance: none is the gamelet's.
    if (!object)
        return -1;
    auto* gamelet = static_cast<eZub2Gamelet*>(object);
    const eString& name = msg->name();
    if (name == "enableSteering" || name == "disableSteering") {
        gamelet->steeringEnabled = name == "enableSteering";
        return 1;
    }
    if (name == "getCurrentLevel") {
        if (!msg->isKindOf(&eIntMsg::typeInfo))
            return -1;
        // The answer travels back inside the message itself; it is -1 until a level has been
        // opened.
        static_cast<eIntMsg*>(msg)->setValue(gamelet->loadedLevel);
        return 1;
    }
    if (name == "loadLevel") {
        int number = 0;
        if (msg->isKindOf(&eIntMsg::typeInfo)) {
            number = static_cast<eIntMsg*>(msg)->value();
        } else if (msg->isKindOf(&eRefMsg::typeInfo)) {
            eRefCounter* value = static_cast<eRefMsg*>(msg)->object();
            if (!value || !value->isKindOf(&eFloat::typeInfo))
                return -1;
            // A float is cut toward zero, so 3.9 asks for level 3. The number is posted unchecked,
            // so it can be any command code, not just a level.
            number = int(static_cast<eFloat*>(value)->getValue());
        } else {
            return -1;
        }
        gamelet->postCommand(number);
        return 1;
    }
    if (name == "setUserLevelName") {
        eRefCounter* value =
            msg->isKindOf(&eRefMsg::typeInfo) ? static_cast<eRefMsg*>(msg)->object() : nullptr;
        if (!value || !value->isKindOf(&eString2::typeInfo))
            return -1;
        gamelet->levelName = static_cast<eString2*>(value)->getValue();
        // Posts the load itself once a level is loaded; before that it just settles startLevel.
        gamelet->selectLevelByName();
        eLogf("setUserLevelName: %s\n", gamelet->levelName.c_str());
        return 1;
    }
    if (name == "activateNextLevel") {
        int loaded = gamelet->loadedLevel;
        eLogf("_loadedLevel: %i\n", loaded);
        // loadedLevel is 1-based, so used as an index it names the following entry: on level 3,
        // entry 3 is level 4. The bounds keep the index within 0 to 26 and exclude both -1 and
        // NAMED_LEVEL.
        if (loaded <= 26 && theGame.getCount() >= 27 && loaded >= 0) {
            eLogf("zeroBasedLevelIndex: %i\n", loaded - 1);
            theGame.level(loaded)->makeAvailable();
        }
        return 1;
    }
    if (name == "activateLevelByIdx")
        return activateLevelByIdx(msg);
    if (name == "quitToOS") {
        gamelet->requestQuit();
        return 1;
    }
    if (name == "showFullscreenBitmapLogo") {
        eRefCounter* value =
            msg->isKindOf(&eRefMsg::typeInfo) ? static_cast<eRefMsg*>(msg)->object() : nullptr;
        if (value && value->isKindOf(&eBitmap::typeInfo))
            gamelet->showFullscreenLogo(static_cast<eBitmap*>(value));
        return 1;
    }
    if (name == "activateCurrentLevelRebuild") {
        // The request takes effect when openLevel next opens this same level; opening a different
        // one drops it.
        if (gamelet->rebuildLevelSwitch || gamelet->rebuildLevel == gamelet->loadedLevel)
            return 0;
        gamelet->rebuildLevel = gamelet->loadedLevel;
        return 1;
    }
    return -1;
}
