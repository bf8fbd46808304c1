// eResultsManager, the singleton gadget "theResultsManager": the player's result for each of the
// first 80 levels of the level list (time, points or score, total, medal place, success), kept
// in the save blocks "eResultsManager" (1,600 bytes) and "rankingRivals" (800 bytes, 100 pairs
// of rival indices drawn from the engine's shared generator when the block is new), always
// stored together. It decides a new result's medal place from the level's success time and
// contest type (a level of no medal-giving type gets no medal, with one warning per level),
// counts the medals won, opens levels as the game progresses, and keeps the championship rules
// (championship.cpp). A level name the list lacks or an index of 80 or more is refused with a
// warning naming it; the getters then answer "no result", 0 or false. Main thread only.
#pragma once

#include "engine/app/application.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>
#include <set>
#include <vector>

struct eLevelResult {
    static constexpr float NO_TIME = -1.0f;
    static constexpr std::int32_t NO_POINTS = -1;

    float time;
    std::int32_t points;
    float total;
    // 0 gold, 1 silver, 2 bronze, 3 no medal.
    std::int32_t place;
    std::uint8_t success;
    std::uint8_t padding[3];

    bool hasResult() const noexcept { return !(points == NO_POINTS && time == NO_TIME); }
};
static_assert(sizeof(eLevelResult) == 20, "a level's result is 20 bytes in its save block");

struct eRivalPair {
    std::int32_t first;
    std::int32_t second;
};
static_assert(sizeof(eRivalPair) == 8);

struct eStandingRow {
    eWString name;
    // The time in timed contests, the score in dressage.
    float value = 0.0f;
    float faults = 0.0f;
    float total = 0.0f;
};

class eResultsManager : public Gadget, public ePostUpdateCallback {
    E_CLASS(eResultsManager)

    static constexpr int LEVELS = 80;
    static constexpr int RIVAL_PAIRS = 100;
    static constexpr int RIVALS = 39;
    static constexpr int STANDING_ROWS = 40;
    static constexpr int RESULTS_BLOCK_SIZE = LEVELS * int(sizeof(eLevelResult));
    static constexpr int RIVALS_BLOCK_SIZE = RIVAL_PAIRS * int(sizeof(eRivalPair));
    static constexpr const char* RESULTS_BLOCK = "eResultsManager";
    static constexpr const char* RIVALS_BLOCK = "rankingRivals";
    // The persistent float holding the game-progress stage.
    static constexpr int PROGRESS_STAGE = 25;

    // Named "theResultsManager"; no results until the blocks are read.
    eResultsManager();

    // Script interface.
    void initPersistentData();
    bool gotTrophy(int leg);
    int getScoreForCurrentLevel();
    float getTimeForCurrentLevel();
    // The medal place of the last result.
    int getPosition();
    void setSuccessForCurrentLevel(bool success);
    bool getSuccess(eString level);
    void generateStandings();
    bool setResultForCurrentLevel(float time, int points);
    bool setTimeForCurrentTraining(float time);
    void unlockLevels();
    void updateCurrentGameplayContext(int context) { _gameplayContext = context; }
    bool qualifiedForFinal();
    void computePlayerPoints();
    void updateGameProgress();
    bool gotMedals(int leg);

    // Native operations.
    bool hasResult(const eString& level);
    // 3 without a result.
    int getPlace(const eString& level);
    // The threshold for place 0..2 of the current level's contest type, times its success time.
    float medalThreshold(int place);
    bool hasResult(int level);
    int getPlace(int level);
    // Points in dressage, time + points otherwise; 0 without a result.
    float getResultValue(int level);
    int getGrandTotal() const noexcept { return _grandTotal; }
    // Both blocks stored, then the medals counted again.
    void storeAndRecount();
    // Gold, silver and bronze among the levels "gp_J1" to "C8" with a result.
    void countMedals(int medals[3]) const;

    const eLevelResult& result(int level) const { return _results[level]; }
    const eRivalPair& rivalPair(int i) const { return _rivalPairs[i]; }
    const std::vector<eStandingRow>& standings() const noexcept { return _standings; }
    int playerRow() const noexcept { return _playerRow; }
    int groupPoints(int group) const { return _groupPoints[group]; }
    float lastTotal() const noexcept { return _lastTotal; }
    int lastPlace() const noexcept { return _lastPlace; }

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void onPostUpdate() override {}

private:
    // The level's index for an operation by name, or -1 after the warning.
    int indexOfLevel(const eString& name, const char* operation) const;
    // The entry of a level index, or null after the warning (none for -1, which was warned of).
    eLevelResult* entryOf(int level, const char* operation);
    // The current level's entry, or null after the warning.
    eLevelResult* currentEntry(const char* operation);
    // A level the game's own rules name: its entry, or null when the list lacks it.
    const eLevelResult* namedEntry(const char* format, int number) const;
    void setSuccessOf(int level);
    void fillThresholds();
    // Place 0..3 for the last result by the current level's thresholds.
    int placeFor(float total, float points);
    // Whether the current level's contest type has medals; warns once per level otherwise.
    bool hasMedalThresholds();
    bool legMedals(int leg, int worstPlace) const;

    eLevelResult _results[LEVELS];
    float _thresholds[9] = {};
    float _lastTotal = 0.0f;
    float _lastTime = 0.0f;
    float _lastPoints = 0.0f;
    std::int32_t _lastPlace = 0;
    eWString _rivalNames[RIVALS];
    std::vector<eStandingRow> _standings;
    std::int32_t _playerRow = -1;
    std::int32_t _groupPoints[3] = {};
    std::int32_t _grandTotal = 0;
    std::int32_t _gameplayContext = 0;
    eRivalPair _rivalPairs[RIVAL_PAIRS] = {};
    // Levels whose missing medal thresholds were reported.
    std::set<int> _warnedLevels;
};

// The class handler: "enum" declares the script interface.
int resultsManagerMsgHandler(eObject* object, eMsg* msg);

extern eResultsManager theResultsManager;
