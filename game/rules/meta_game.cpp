/*
 * Holds the state of a game on one machine and answers scripts and the application about it: who
 * plays, in which mode, on which levels and with what results. A start method resets the player
 * count and the mode, so players, levels and the choice of sequence or duel come after it. A
 * level's results then go through saveResult and computePoints, and computeSummaryPoints adds up
 * the points stored so far. Player and level arguments pass through small index helpers that turn
 * a bad index into a warning and a refusal. Unlocking runs beside this, on the hall of fame and
 * the level list.
 */
#include "game/rules/meta_game.h"

#include "engine/scene/core/node.h"
#include "game/framework/gamelet/player_profile.h"
#include "game/framework/multiplayer/mp_game.h"
#include "game/framework/progress/level_list.h"
#include "game/rules/contest_type.h"
#include "game/rules/hall_of_fame.h"
#include "game/rules/results_manager.h"
#include "lang/registration.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/native_adapter.h"
#include "script/vocabulary/option_text.h"

#include <iostream>

namespace {

constexpr eErrorSite STATISTIC_OF_NO_HERO{"MetaGame", 303};

// Read by both start methods, so a change takes effect at the next start and not in a game already
// running.
bool theUnlockAll = false;

void log(const char* text) {
    std::cout << colorGreen << text << colorEndl;
}

// Ties script names to member functions. The return type and argument words must agree with the
// C++ signatures, so a changed signature needs its line here changed too.
void declareInterface(eEnumMsg* msg) {
    using M = eMetaGame;
    const ScriptTypeWord actor = scriptTypeWord(&Actor::typeInfo);
    const ScriptTypeWord profile = scriptTypeWord(&ePlayerProfile::typeInfo);
    enumNativeMethod<M>(msg, "switchToNextPlayerInSequence", &M::switchToNextPlayerInSequence, ST_VOID, {});
    enumNativeMethod<M>(msg, "hasSequenceFinished", &M::hasSequenceFinished, ST_BOOL, {});
    enumNativeMethod<M>(msg, "isSingleplayer", &M::isSingleplayer, ST_BOOL, {});
    enumNativeMethod<M>(msg, "isMultiplayer", &M::isMultiplayer, ST_BOOL, {});
    enumNativeMethod<M>(msg, "isMultiplayerSequence", &M::isMultiplayerSequence, ST_BOOL, {});
    enumNativeMethod<M>(msg, "isMultiplayerDuel", &M::isMultiplayerDuel, ST_BOOL, {});
    enumNativeMethod<M>(msg, "playMultiplayerSequence", &M::playMultiplayerSequence, ST_VOID, {});
    enumNativeMethod<M>(msg, "playMultiplayerDuel", &M::playMultiplayerDuel, ST_VOID, {});
    enumNativeMethod<M>(msg, "getNumPlayers", &M::getNumPlayers, ST_INT, {});
    enumNativeMethod<M>(msg, "unlockNextGroupOfLevels", &M::unlockNextGroupOfLevels, ST_BOOL, {});
    enumNativeMethod<M>(msg, "getPlayerProfile", &M::getPlayerProfile, profile, {actor});
    enumNativeMethod<M>(msg, "getMPPlayerProfile", &M::getMPPlayerProfile, profile, {ST_INT});
    enumNativeMethod<M>(msg, "addPlayer", &M::addPlayerW, ST_VOID, {ST_WSTR});
    // Scripts pass the disk name before the type name, while the narrow setLevel of the
    // application takes the type before the disk name.
    enumNativeMethod<M>(msg, "setLevel", &M::setLevelW, ST_VOID, {ST_INT, ST_WSTR, ST_STR, ST_WSTR});
    enumNativeMethod<M>(msg, "getNumLevels", &M::getNumLevels, ST_INT, {});
    enumNativeMethod<M>(msg, "getLevelName", &M::getLevelName, ST_WSTR, {ST_INT});
    enumNativeMethod<M>(msg, "getLevelTypeName", &M::getLevelTypeName, ST_WSTR, {ST_INT});
    enumNativeMethod<M>(msg, "getLevelDiskName", &M::getLevelDiskName, ST_STR, {ST_INT});
    enumNativeMethod<M>(msg, "startMultiplayer", &M::startMultiplayer, ST_VOID, {});
    enumNativeMethod<M>(msg, "startSingleplayer", &M::startSingleplayer, ST_VOID, {});
    enumNativeMethod<M>(msg, "getCurrentLevel", &M::getCurrentLevel, ST_INT, {});
    enumNativeMethod<M>(msg, "setCurrentLevel", &M::setCurrentLevel, ST_VOID, {ST_INT});
    enumNativeMethod<M>(msg, "getActiveSequencePlayer", &M::getActiveSequencePlayer, ST_INT, {});
    enumNativeMethod<M>(msg, "setPlayer", &M::setPlayer, ST_VOID, {ST_INT, ST_WSTR});
    enumNativeMethod<M>(msg, "getPlayerNick", &M::getPlayerNick, ST_WSTR, {ST_INT});
    enumNativeMethod<M>(msg, "saveResult", &M::saveResult, ST_VOID, {ST_INT, ST_FLOAT, ST_FLOAT});
    enumNativeMethod<M>(msg, "computePoints", &M::computePoints, ST_VOID, {ST_INT});
    enumNativeMethod<M>(msg, "getPlayerForPosition", &M::getPlayerForPosition, ST_INT, {ST_INT, ST_INT});
    enumNativeMethod<M>(msg, "computeSummaryPoints", &M::computeSummaryPoints, ST_VOID, {});
    enumNativeMethod<M>(msg, "getPlayerForSummaryPosition", &M::getPlayerForSummaryPosition, ST_INT,
                        {ST_INT});
    enumNativeMethod<M>(msg, "freeMPData", &M::freeMPData, ST_VOID, {});
}

// The last level of the run of levels from start whose "levelParam" rises strictly.
int endOfGroup(int start) {
    // Levels whose "levelParam" values run 1, 2, 3, 1, 2 form two groups: a start of 0 or 1 gives
    // 2, and a start of 3 gives 4. The values are cut to whole numbers before they are compared,
    // so a step from 2.1 to 2.9 does not count as a rise and ends the group.
    int count = theGame.getCount();
    int end = start;
    while (end + 1 < count && int(theGame.getLevelFloatProp(end + 1, "levelParam", 0.0f)) >
                                  int(theGame.getLevelFloatProp(end, "levelParam", 0.0f)))
        ++end;
    return end;
}

} // namespace

// An accepted switch returns 1 at once and does not reach the base handler. Other messages go on
// to Gadget, including "enum" after this class has declared its own methods.
int metaGameMsgHandler(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "parseOption") {
        if (eString option; optionText(msg, option) && option.startsWith("-unlockall")) {
            theUnlockAll = true;
            return 1;
        }
    } else if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        declareInterface(static_cast<eEnumMsg*>(msg));
    }
    return Gadget::typeInfo.handler()(object, msg);
}

bool isUnlockAllRequested() {
    return theUnlockAll;
}

void setUnlockAllRequested(bool on) {
    theUnlockAll = on;
}

// The record names metaGameMsgHandler as the class handler and eCreateNothing as the creator; the
// instance in use is the global below.
E_TABLE_CLASS_RECORD(eMetaGame, Gadget, eCreateNothing, metaGameMsgHandler);

eMetaGame theMetaGame;

// Fills all eight slots up front, so a slot number that passes slotIndex leads to an existing
// profile and statistic whether or not a player was added there.
eMetaGame::eMetaGame() {
    setName("theMetaGame");
    for (int i = 0; i < MAX_PLAYERS; ++i) {
        _profiles[i] = new ePlayerProfile;
        _statistics[i] = new ePlayerStatistic;
    }
}

eMetaGame::~eMetaGame() = default;

// Call this after startMultiplayer. It rewinds the turn to player 0, which startMultiplayer does
// not do.
void eMetaGame::playMultiplayerSequence() {
    log("eMetaGame::playMultiplayerSequence");
    _duel = false;
    _activeSequencePlayer = 0;
}

// Must follow startMultiplayer, which sets _duel back to false and so leaves the game a sequence
// by default.
void eMetaGame::playMultiplayerDuel() {
    log("eMetaGame::playMultiplayerDuel");
    _duel = true;
}

void eMetaGame::startSingleplayer() {
    log("eMetaGame::startSingleplayer");
    _playerCount = 0;
    _duel = false;
    if (theUnlockAll)
        theGame.unlockAll();
    _multiplayer = false;
    // Level 1 gets its hall-of-fame flag at every single player start, with the save argument
    // false.
    unlockLevelInSPandMP(1, false);
}

// Empties the level table, so setLevelW has to fill it again from index 0 afterwards. The summary
// and the current level keep their old values until they are set anew.
void eMetaGame::startMultiplayer() {
    log("eMetaGame::startMultiplayer");
    _playerCount = 0;
    _duel = false;
    if (theUnlockAll)
        theGame.unlockAll();
    _multiplayer = true;
    _levels.clear();
}

// The new player takes the slot numbered by the old count: with two players present, the nick goes
// to slot 2 and the count becomes 3. The limit check must come first, since a count of 8 would
// index past the last profile.
void eMetaGame::addPlayerW(eWString nick) {
    std::cout << colorGreen << "eMetaGame::addPlayer: '" << nick.toNarrow().c_str() << "'" << colorEndl;
    if (_playerCount >= MAX_PLAYERS) {
        eWarningf("eMetaGame::addPlayer(): a ninth player ('%s') is refused: at most %i play.",
                  nick.toNarrow().c_str(), MAX_PLAYERS);
        return;
    }
    _profiles[_playerCount]->setNick(nick);
    ++_playerCount;
}

// A slot equal to the count adds a player, and another valid slot only changes the nick. With two
// players, slot 2 makes it three, while slot 0 renames the first. With all eight taken, slot 8
// goes to addPlayerW and is refused there.
void eMetaGame::setPlayer(int slot, eWString nick) {
    if (slot == _playerCount) {
        addPlayerW(nick);
        return;
    }
    if (slotIndex(slot, "setPlayer") >= 0)
        _profiles[slot]->setNick(nick);
}

eWString eMetaGame::getPlayerNick(int slot) {
    return slotIndex(slot, "getPlayerNick") >= 0 ? _profiles[slot]->nick() : eWString();
}

// Checks against the eight fixed slots and not against the player count, so a slot nobody has
// joined yet is accepted. Use playerIndex where only counted players may pass.
int eMetaGame::slotIndex(int slot, const char* operation) {
    if (slot >= 0 && slot < MAX_PLAYERS)
        return slot;
    eWarningf("eMetaGame::%s(): player slot %i does not exist (slots 0 to %i).", operation, slot,
              MAX_PLAYERS - 1);
    return -1;
}

// Resolves -1 before the range check, so an active player that has moved past the last one is
// refused too. With no players added, every index is refused.
int eMetaGame::playerIndex(int player, const char* operation) const {
    if (player == -1)
        player = _activeSequencePlayer;
    if (player >= 0 && player < _playerCount)
        return player;
    eWarningf("eMetaGame::%s(): player %i does not exist (%i play).", operation, player, _playerCount);
    return -1;
}

// Here -1 means the current level, and it is checked like a given index because setCurrentLevel
// stores any number. The pointer leads into _levels and goes stale when the table grows or is
// cleared, so don't keep it across setLevelW, startMultiplayer or freeMPData.
eMetaGameLevel* eMetaGame::levelEntry(int index, const char* operation) {
    if (index == -1)
        index = _currentLevel;
    if (index >= 0 && index < int(_levels.size()))
        return &_levels[std::size_t(index)];
    eWarningf("eMetaGame::%s(): level entry %i does not exist (%i entries).", operation, index,
              int(_levels.size()));
    return nullptr;
}

void eMetaGame::setLevelW(int index, eWString name, eString diskName, eWString typeName) {
    // An index equal to the table size appends an entry, so levels must be set in order: in an
    // empty table 0 works and 1 is refused. An existing index overwrites the three texts and
    // leaves the results alone.
    if (index == int(_levels.size()))
        _levels.emplace_back();
    eMetaGameLevel* entry = levelEntry(index, "setLevel");
    if (!entry)
        return;
    entry->name = name;
    entry->diskName = diskName;
    entry->typeName = typeName;
}

eWString eMetaGame::getLevelName(int index) {
    // Filters out -1 before levelEntry, which would take it as the current level. The three text
    // getters answer -1 with an empty text and no warning.
    const eMetaGameLevel* entry = index == -1 ? nullptr : levelEntry(index, "getLevelName");
    return entry ? entry->name : eWString();
}

eWString eMetaGame::getLevelTypeName(int index) {
    const eMetaGameLevel* entry = index == -1 ? nullptr : levelEntry(index, "getLevelTypeName");
    return entry ? entry->typeName : eWString();
}

eString eMetaGame::getLevelDiskName(int index) {
    const eMetaGameLevel* entry = index == -1 ? nullptr : levelEntry(index, "getLevelDiskName");
    return entry ? entry->diskName : eString();
}

// Drops the level table with its results and the summary, but keeps players, profiles and mode.
// References obtained from level() or summary() are invalid afterwards.
void eMetaGame::freeMPData() {
    _levels.clear();
    _summary.clear();
}

int eMetaGame::playerOfHero(Actor* actor) const {
    // The actor must be a known hero even in a sequence, where the found index is then replaced by
    // the active player. If hero 0 acts while player 2 has the turn, the answer is 2; in a duel or
    // in single player it is 0.
    int index = theMPGame.getPlayerIdxByHero(actor);
    if (index < 0)
        return -1;
    return _multiplayer && !_duel ? _activeSequencePlayer : index;
}

ePlayerProfile* eMetaGame::getPlayerProfile(Actor* actor) {
    if (!actor)
        return nullptr;
    int player = playerOfHero(actor);
    if (player < 0) {
        eWarningf("eMetaGame::getPlayerProfile(): works only with heros.\nGot '%s'.",
                  actor->getScenePath().c_str());
        return nullptr;
    }
    // The slot check still matters after a valid hero was found, because
    // switchToNextPlayerInSequence raises the active player without a limit.
    return slotIndex(player, "getPlayerProfile") >= 0 ? _profiles[player].get() : nullptr;
}

ePlayerStatistic* eMetaGame::getPlayerStatistic(Actor* actor) {
    if (!actor)
        return nullptr;
    int player = playerOfHero(actor);
    // A null actor was answered quietly above, but an actor that is no hero is an error here,
    // where getPlayerProfile only warns.
    if (player < 0)
        eErrorfAt(STATISTIC_OF_NO_HERO, "eMetaGame::getPlayerStatistic(): works only with heros.\nGot '%s'.",
                  actor->getScenePath().c_str());
    return slotIndex(player, "getPlayerStatistic") >= 0 ? _statistics[player].get() : nullptr;
}

ePlayerProfile* eMetaGame::getMPPlayerProfile(int slot) {
    return slotIndex(slot, "getMPPlayerProfile") >= 0 ? _profiles[slot].get() : nullptr;
}

ePlayerStatistic* eMetaGame::getStatistic(int slot) {
    return slotIndex(slot, "getStatistic") >= 0 ? _statistics[slot].get() : nullptr;
}

// Blanks the nicks in all eight slots; the profile objects, the player count and the level table
// stay.
void eMetaGame::quitGame() {
    log("eMetaGame::quitGame");
    for (const eRef<ePlayerProfile>& profile : _profiles)
        profile->setNick(eWString());
}

// Gives the turn back to player 0 and resets the statistics of all eight slots. Results already
// stored in the level table are not touched.
void eMetaGame::cancelMinigame() {
    log("eMetaGame::cancelMinigame");
    _activeSequencePlayer = 0;
    for (const eRef<ePlayerStatistic>& statistic : _statistics)
        statistic->resetValues();
}

void eMetaGame::saveResult(int player, float first, float second) {
    int index = playerIndex(player, "saveResult");
    eMetaGameLevel* entry = levelEntry(-1, "saveResult");
    // Both lookups have run by now, so a call with a bad player and no current level gives two
    // warnings. Nothing is written unless both succeeded.
    if (index < 0 || !entry)
        return;
    // The first result fixes the size of all five arrays at the current player count, which is at
    // least 1 because playerIndex accepted the player. The others start with a total of 0, and
    // computePoints ranks that like a real total, so save a result for every player before
    // computing points.
    if (entry->totals.empty()) {
        std::size_t players = std::size_t(_playerCount);
        entry->totals.assign(players, 0.0f);
        entry->firstResults.assign(players, 0.0f);
        entry->secondResults.assign(players, 0.0f);
        entry->points.assign(players, 0);
        entry->positions.assign(players, 0);
    }
    // A player added after the level's first result has no place in its arrays.
    if (std::size_t(index) >= entry->totals.size()) {
        eWarningf("eMetaGame::saveResult(): player %i joined after the level's first result.", index);
        return;
    }
    entry->firstResults[std::size_t(index)] = first;
    entry->secondResults[std::size_t(index)] = second;
    entry->totals[std::size_t(index)] = first + second;
}

// Ranks the players by picking the best remaining total once per place, then evens out ties and
// takes the points from those who did not finish. With lower totals winning, 50, 40 and 40 give
// places 2, 0 and 1 and points 6, 10 and 10.
void eMetaGame::computePoints(int level) {
    eMetaGameLevel* entry = levelEntry(level, "computePoints");
    if (!entry)
        return;
    int players = int(entry->totals.size());
    // Zero marks a player as not yet placed in the loop below, so old points must be cleared
    // before a level is ranked again. This relies on every value in PLACE_POINTS being above 0.
    for (std::int32_t& points : entry->points)
        points = 0;
    // In dressage the highest total wins, and in other contests the lowest. The contest type is
    // the current one, even when the level argument names another entry.
    bool higherWins = currentContestType() == CONTEST_DRESSAGE;
    std::vector<int> atPosition(std::size_t(players), -1);
    for (int position = 0; position < players; ++position) {
        float best = higherWins ? -101011.0f : 100000000.0f;
        int chosen = -1;
        for (int p = 0; p < players; ++p) {
            float total = entry->totals[std::size_t(p)];
            // The strict comparison gives the earlier place to the lower player index when totals
            // are equal.
            if (entry->points[std::size_t(p)] == 0 && (higherWins ? total > best : total < best)) {
                best = total;
                chosen = p;
            }
        }
        if (chosen < 0)
            break;
        entry->positions[std::size_t(chosen)] = position;
        // The index stays inside PLACE_POINTS because the arrays were sized from a player count
        // that addPlayerW holds at 8 or less.
        entry->points[std::size_t(chosen)] = PLACE_POINTS[position];
        atPosition[std::size_t(position)] = chosen;
    }
    // Going from the top down lets a tie carry on: three equal best totals all end with 10 points.
    // The stored places stay distinct, and the player after a tie of two for first still gets the
    // 6 points of third place. Only exactly equal totals count as a tie.
    for (int position = 1; position < players; ++position) {
        int player = atPosition[std::size_t(position)];
        int above = atPosition[std::size_t(position - 1)];
        if (player >= 0 && above >= 0 &&
            entry->totals[std::size_t(player)] == entry->totals[std::size_t(above)])
            entry->points[std::size_t(player)] = entry->points[std::size_t(above)];
    }
    // Must come after the ranking and the tie step, which would otherwise hand out points for this
    // total again. The player keeps a place, so getPlayerForPosition can still find them.
    for (int p = 0; p < players; ++p)
        if (entry->totals[std::size_t(p)] == DID_NOT_FINISH)
            entry->points[std::size_t(p)] = 0;
}

int eMetaGame::getPlayerForPosition(int position, int level) {
    const eMetaGameLevel* entry = levelEntry(level, "getPlayerForPosition");
    if (!entry)
        return -1;
    // Takes places counted from 1, while the stored ones count from 0: position 1 finds the player
    // stored with 0. Call computePoints first, since saveResult fills the places with 0 for
    // everybody.
    for (int p = 0; p < int(entry->positions.size()); ++p)
        if (entry->positions[std::size_t(p)] + 1 == position)
            return p;
    return -1;
}

// Builds the summary anew from the points computePoints stored for levels 0 to the current one; a
// level without results adds nothing. Points of 10 and 8 on two levels make 18.
void eMetaGame::computeSummaryPoints() {
    _summary.assign(std::size_t(_playerCount), eSummaryEntry{});
    int last = std::min(_currentLevel, int(_levels.size()) - 1);
    for (int level = 0; level <= last; ++level) {
        const eMetaGameLevel& entry = _levels[std::size_t(level)];
        for (int p = 0; p < _playerCount && p < int(entry.points.size()); ++p)
            _summary[std::size_t(p)].totalPoints += entry.points[std::size_t(p)];
    }
    for (int position = 0; position < _playerCount; ++position) {
        // Starts below zero so that a player with no points still gets a place. Equal sums take
        // separate places, the lower player index first.
        int best = -1;
        int chosen = -1;
        for (int p = 0; p < _playerCount; ++p) {
            const eSummaryEntry& entry = _summary[std::size_t(p)];
            if (entry.position == -1 && entry.totalPoints > best) {
                best = entry.totalPoints;
                chosen = p;
            }
        }
        if (chosen >= 0)
            _summary[std::size_t(chosen)].position = position;
    }
}

// Unlike getPlayerForPosition, this counts places from 0, so 0 asks for the overall winner.
int eMetaGame::getPlayerForSummaryPosition(int position) {
    for (int p = 0; p < int(_summary.size()); ++p)
        if (_summary[std::size_t(p)].position == position)
            return p;
    return -1;
}

float eMetaGame::getTotal(int player, int level) {
    int index = playerIndex(player, "getTotal");
    const eMetaGameLevel* entry = levelEntry(level, "getTotal");
    if (index < 0 || !entry || std::size_t(index) >= entry->totals.size())
        return 0.0f;
    return entry->totals[std::size_t(index)];
}

int eMetaGame::getPoints(int player, int level) {
    int index = playerIndex(player, "getPoints");
    const eMetaGameLevel* entry = levelEntry(level, "getPoints");
    if (index < 0 || !entry || std::size_t(index) >= entry->points.size())
        return 0;
    return entry->points[std::size_t(index)];
}

// The entry is a player index and not a place, because the summary is kept in player order. To go
// by place, ask getPlayerForSummaryPosition first.
int eMetaGame::getSummaryPoints(int entry) {
    if (entry >= 0 && entry < int(_summary.size()))
        return _summary[std::size_t(entry)].totalPoints;
    eWarningf("eMetaGame::getSummaryPoints(): summary entry %i does not exist (%i entries).", entry,
              int(_summary.size()));
    return 0;
}

// Sets the flag in the hall of fame and leaves the level list alone; applyUnlockedLevels carries
// flags over to it. A level beyond the list is refused, so a list with a single level ignores the
// request for level 1 from startSingleplayer.
bool eMetaGame::unlockLevelInSPandMP(int level, bool save) {
    std::cout << colorGreen << "eMetaGame::unlockLevelInSPandMP: unlocking level #" << level << colorEndl;
    if (level >= theGame.getCount())
        return false;
    return theHOF.unlockLevel(level, save);
}

bool eMetaGame::unlockNextGroupOfLevels() {
    if (theGame.getCurrentLevel() < 0)
        return false;
    // With groups 0 to 2 and 3 to 4 and current level 1, the current group ends at 2, so levels 3
    // and 4 are unlocked. If the current group is the last one, nothing happens.
    int first = endOfGroup(theGame.getCurrentLevel()) + 1;
    if (first >= theGame.getCount())
        return false;
    int last = endOfGroup(first);
    bool unlocked = false;
    // The call stands left of the || so that it runs for every level; the other way round, the
    // loop would stop unlocking after the first new flag.
    for (int level = first; level <= last; ++level)
        unlocked = unlockLevelInSPandMP(level, true) || unlocked;
    if (unlocked)
        theGame.setDirty();
    return unlocked;
}

// The flag is set on the first begin and never cleared here, so later begins leave the level list
// as it is.
Actor* eMetaGame::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    if (!_unlocksApplied) {
        _unlocksApplied = true;
        applyUnlockedLevels();
    }
    return result;
}

void eMetaGame::applyUnlockedLevels() {
    // Bounded by both tables, since the level list and the hall of fame can differ in length.
    for (int level = 0; level < theGame.getCount() && level < eHOF::LEVELS; ++level) {
        if (!theHOF.isUnlocked(level))
            continue;
        std::cout << colorGreen << "unlocking level #" << level << colorEndl;
        theGame.level(level)->makeAvailable();
    }
}

int eMetaGame::getNumCristals() {
    return theGame.getNumItems(1);
}

int eMetaGame::getNumMedals() {
    int medals[3] = {};
    theResultsManager.countMedals(medals);
    return medals[0] + medals[1] + medals[2];
}
