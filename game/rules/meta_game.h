// eMetaGame, the singleton gadget "theMetaGame": the players on this machine (single player, a
// multiplayer sequence in which every hero counts as the player whose turn it is, or a duel),
// their eight profiles and statistics, the multiplayer level table with each player's results
// and points, the points summary, and the unlocking of levels in groups through the hall of
// fame. The game application starts every game through it (the metagame link), scripts through
// its script interface. Values outside the tables (a ninth player, a level entry or player that
// does not exist) are refused with a warning naming them; the getters then answer empty, 0 or
// -1. Main thread only.
#pragma once

#include "game/framework/gamelet/meta_game_link.h"
#include "game/rules/player_statistic.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>
#include <vector>

class Actor;
class ePlayerProfile;

struct eMetaGameLevel {
    eWString name;
    eWString typeName;
    eString diskName;
    // One element per player counted when the level's first result came; empty before.
    std::vector<float> totals;
    std::vector<float> firstResults;
    std::vector<float> secondResults;
    std::vector<std::int32_t> points;
    // 0-based finishing places.
    std::vector<std::int32_t> positions;
};

struct eSummaryEntry {
    std::int32_t totalPoints = 0;
    // 0-based; -1 while unassigned.
    std::int32_t position = -1;
};

class eMetaGame : public Gadget, public eMetaGameLink {
    E_CLASS(eMetaGame)

    static constexpr int MAX_PLAYERS = 8;
    // Points for places 1 to 8 at one level.
    static constexpr std::int32_t PLACE_POINTS[MAX_PLAYERS] = {10, 8, 6, 5, 4, 3, 2, 1};
    // A total that means "did not finish".
    static constexpr float DID_NOT_FINISH = 99999.0f;

    // Eight profiles and statistics, single player, empty tables; named "theMetaGame".
    eMetaGame();
    ~eMetaGame() override;

    // Script interface.
    void switchToNextPlayerInSequence() { ++_activeSequencePlayer; }
    bool hasSequenceFinished() { return _activeSequencePlayer >= _playerCount - 1; }
    bool isSingleplayer() { return !_multiplayer; }
    bool isMultiplayer() { return _multiplayer; }
    bool isMultiplayerSequence() { return _multiplayer && !_duel; }
    bool isMultiplayerDuel() { return _multiplayer && _duel; }
    void playMultiplayerSequence() override;
    void playMultiplayerDuel();
    int getNumPlayers() { return _playerCount; }
    // The levels of the next group after the current level's: true when a flag was newly set,
    // which marks the save changed.
    bool unlockNextGroupOfLevels();
    // The profile of the player whose hero the actor is (in a sequence the active player's);
    // a warning and null for another actor.
    ePlayerProfile* getPlayerProfile(Actor* actor);
    ePlayerProfile* getMPPlayerProfile(int slot);
    void addPlayerW(eWString nick);
    void setLevelW(int index, eWString name, eString diskName, eWString typeName);
    int getNumLevels() override { return int(_levels.size()); }
    eWString getLevelName(int index);
    eWString getLevelTypeName(int index);
    eString getLevelDiskName(int index);
    void startMultiplayer() override;
    void startSingleplayer() override;
    int getCurrentLevel() { return _currentLevel; }
    void setCurrentLevel(int level) { _currentLevel = level; }
    int getActiveSequencePlayer() { return _activeSequencePlayer; }
    void setPlayer(int slot, eWString nick);
    eWString getPlayerNick(int slot);
    void saveResult(int player, float first, float second);
    void computePoints(int level);
    int getPlayerForPosition(int position, int level);
    void computeSummaryPoints();
    int getPlayerForSummaryPosition(int position);
    void freeMPData();

    // The game application's side (narrow texts).
    void addPlayer(const eString& nick) override { addPlayerW(eWString(nick)); }
    void setLevel(int index, const eString& name, const eString& type, const eString& disk) override {
        setLevelW(index, eWString(name), disk, eWString(type));
    }
    // Items of kind 1 collected in this game.
    int getNumCristals() override;
    // Gold, silver and bronze medals of the results.
    int getNumMedals() override;

    // Native operations.
    // Fatal for an actor that is no hero.
    ePlayerStatistic* getPlayerStatistic(Actor* actor);
    ePlayerStatistic* getStatistic(int slot);
    void quitGame();
    void cancelMinigame();
    // Only the hall-of-fame flag: true when it was newly set.
    bool unlockLevelInSPandMP(int level, bool save);
    // Unlocks in the level list every level whose hall-of-fame flag is set.
    void applyUnlockedLevels();
    // Player -1 is the active sequence player, level -1 the current level.
    float getTotal(int player, int level);
    int getPoints(int player, int level);
    int getSummaryPoints(int entry);

    // The first begin carries the hall of fame's unlock flags into the level list.
    Actor* begin(Actor* owner, State* state) override;

    const eMetaGameLevel& level(int index) const { return _levels[std::size_t(index)]; }
    const std::vector<eSummaryEntry>& summary() const noexcept { return _summary; }

private:
    // The level entry, or null after a warning naming the index.
    eMetaGameLevel* levelEntry(int index, const char* operation);
    // The player index for -1 or a counted player, or -1 after a warning.
    int playerIndex(int player, const char* operation) const;
    // The slot, or -1 after a warning.
    static int slotIndex(int slot, const char* operation);
    // The player whose profile or statistic a hero stands for, -1 when the actor is none.
    int playerOfHero(Actor* actor) const;

    eRef<ePlayerProfile> _profiles[MAX_PLAYERS];
    eRef<ePlayerStatistic> _statistics[MAX_PLAYERS];
    std::int32_t _playerCount = 0;
    std::int32_t _activeSequencePlayer = 0;
    bool _duel = false;
    bool _multiplayer = false;
    std::vector<eMetaGameLevel> _levels;
    std::vector<eSummaryEntry> _summary;
    std::int32_t _currentLevel = 0;
    bool _unlocksApplied = false;
};

// The class handler: "enum" declares the script interface, "parseOption" takes "-unlockall" and
// every switch that begins with it.
int metaGameMsgHandler(eObject* object, eMsg* msg);
// The program-wide unlock-all flag that switch sets: a start unlocks every level.
bool isUnlockAllRequested();
void setUnlockAllRequested(bool on);

extern eMetaGame theMetaGame;
