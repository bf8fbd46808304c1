/*
 * Keeps one result entry per level, mirrors the entries to the save blocks and rates a finished
 * run against the level's medal thresholds. A run enters through setResultForCurrentLevel, which
 * remembers it in the _last fields, has getPosition rate it and decides whether it replaces the
 * stored entry. Accepted results and success changes go through storeAndRecount, which writes both
 * blocks and then refreshes the medal counts in the game progress. The blocks have to be read
 * before anything is stored, because storing writes the whole table. entryOf and currentEntry give
 * null for a level without an entry, and their callers test for it.
 */
#include "game/rules/results_manager.h"

#include "data/global_settings.h"

#include "game/framework/progress/level_list.h"
#include "game/rules/contest_type.h"
#include "lang/math/geometry.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "script/vocabulary/native_adapter.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

void declareInterface(eEnumMsg* msg) {
    using R = eResultsManager;
    enumNativeMethod<R>(msg, "initPersistentData", &R::initPersistentData, ST_VOID, {});
    enumNativeMethod<R>(msg, "gotTrophy", &R::gotTrophy, ST_BOOL, {ST_INT});
    enumNativeMethod<R>(msg, "getScoreForCurrentLevel", &R::getScoreForCurrentLevel, ST_INT, {});
    enumNativeMethod<R>(msg, "getTimeForCurrentLevel", &R::getTimeForCurrentLevel, ST_FLOAT, {});
    enumNativeMethod<R>(msg, "getPosition", &R::getPosition, ST_INT, {});
    enumNativeMethod<R>(msg, "setSuccessForCurrentLevel", &R::setSuccessForCurrentLevel, ST_VOID, {ST_BOOL});
    enumNativeMethod<R>(msg, "getSuccess", &R::getSuccess, ST_BOOL, {ST_STR});
    enumNativeMethod<R>(msg, "generateStandings", &R::generateStandings, ST_VOID, {});
    enumNativeMethod<R>(msg, "setResultForCurrentLevel", &R::setResultForCurrentLevel, ST_BOOL,
                        {ST_FLOAT, ST_INT});
    enumNativeMethod<R>(msg, "setTimeForCurrentTraining", &R::setTimeForCurrentTraining, ST_BOOL, {ST_FLOAT});
    enumNativeMethod<R>(msg, "unlockLevels", &R::unlockLevels, ST_VOID, {});
    enumNativeMethod<R>(msg, "updateCurrentGameplayContext", &R::updateCurrentGameplayContext, ST_VOID,
                        {ST_INT});
    enumNativeMethod<R>(msg, "qualifiedForFinal", &R::qualifiedForFinal, ST_BOOL, {});
    enumNativeMethod<R>(msg, "computePlayerPoints", &R::computePlayerPoints, ST_VOID, {});
    enumNativeMethod<R>(msg, "updateGameProgress", &R::updateGameProgress, ST_VOID, {});
    enumNativeMethod<R>(msg, "gotMedals", &R::gotMedals, ST_BOOL, {ST_INT});
}

// Gold, silver and bronze thresholds of jumping, dressage and cross-country, as factors of a
// level's success time.
constexpr float THRESHOLDS[9] = {1.0f, 1.1f, 1.2f, 1.0f, 0.9f, 0.8f, 1.0f, 1.1f, 1.2f};

// The levels opened at game-progress stage 11, after "gp_t1" to "gp_t10".
constexpr struct {
    const char* format;
    int count;
} STAGE_ELEVEN_LEVELS[] = {{"gp_j%d", 7}, {"gp_t%d", 10}, {"gp_d%d", 7}, {"gp_c%d", 7}};

} // namespace

// The enum message also goes on to the Gadget handler after the declarations here, so the base
// class sees it like the other messages.
int resultsManagerMsgHandler(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo))
        declareInterface(static_cast<eEnumMsg*>(msg));
    return Gadget::typeInfo.handler()(object, msg);
}

E_TABLE_CLASS_RECORD(eResultsManager, Gadget, eCreateNothing, resultsManagerMsgHandler);

eResultsManager theResultsManager;

// A blank entry has time -1 and points -1, because zeroed memory would read as a result of 0
// seconds and 0 points. The zeroed place is 0, which stands for gold, so place means something
// only once hasResult() is true. The memset also settles the padding bytes, which are written to
// the save block with the rest.
eResultsManager::eResultsManager() {
    setName("theResultsManager");
    std::memset(_results, 0, sizeof _results);
    for (eLevelResult& result : _results) {
        result.time = eLevelResult::NO_TIME;
        result.points = eLevelResult::NO_POINTS;
    }
    fillThresholds();
}

void eResultsManager::fillThresholds() {
    std::memcpy(_thresholds, THRESHOLDS, sizeof _thresholds);
}

// initPersistentData must come before unlockLevels: opening a level stores the whole table, so
// doing it first would write blank entries over the saved ones.
Actor* eResultsManager::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    initPersistentData();
    unlockLevels();
    fillThresholds();
    if (theApplication)
        theApplication->addPostUpdateCallback(this);
    return result;
}

void eResultsManager::end(Actor* owner, State* state) {
    _standings.clear();
    for (eWString& name : _rivalNames)
        name = eWString();
    if (theApplication)
        theApplication->removePostUpdateCallback(this);
    Gadget::end(owner, state);
}

int eResultsManager::indexOfLevel(const eString& name, const char* operation) const {
    int index = theGame.findLevel(name.c_str());
    if (index < 0)
        eWarningf("eResultsManager::%s(): level '%s' is not in the level list.", operation, name.c_str());
    return index;
}

// A negative index returns null without a warning, since indexOfLevel has already reported the
// name. The upper bound matters because the level list may be longer than the 80 entries kept
// here.
eLevelResult* eResultsManager::entryOf(int level, const char* operation) {
    if (level < 0)
        return nullptr;
    if (level >= LEVELS) {
        eWarningf("eResultsManager::%s(): level #%i has no result (results are kept for levels 0 to %i).",
                  operation, level, LEVELS - 1);
        return nullptr;
    }
    return &_results[level];
}

eLevelResult* eResultsManager::currentEntry(const char* operation) {
    int level = theGame.getCurrentLevel();
    if (level < 0) {
        eWarningf("eResultsManager::%s(): there is no current level.", operation);
        return nullptr;
    }
    return entryOf(level, operation);
}

// Unlike currentEntry this gives no warning, so a rule can probe for a level that the list may
// lack. For example "gp_t%d" with 3 looks up "gp_t3".
const eLevelResult* eResultsManager::namedEntry(const char* format, int number) const {
    char name[32];
    std::snprintf(name, sizeof name, format, number);
    int level = theGame.findLevel(name);
    return level >= 0 && level < LEVELS ? &_results[level] : nullptr;
}

// Both blocks are written in full on each call, and the medal recount follows so that the progress
// fields match what was just stored.
void eResultsManager::storeAndRecount() {
    theGame.writeSaveBlock(RESULTS_BLOCK, _results, RESULTS_BLOCK_SIZE);
    theGame.writeSaveBlock(RIVALS_BLOCK, _rivalPairs, RIVALS_BLOCK_SIZE);
    updateGameProgress();
}

// The defaults are filled in when readSaveBlock returns true; otherwise the arrays keep what was
// read. Storing at the end writes freshly drawn rivals at once, so the next start reads the same
// pairs instead of drawing new ones.
void eResultsManager::initPersistentData() {
    if (theGame.readSaveBlock(RESULTS_BLOCK, _results, RESULTS_BLOCK_SIZE))
        for (eLevelResult& result : _results) {
            result.time = eLevelResult::NO_TIME;
            result.points = eLevelResult::NO_POINTS;
        }
    if (theGame.readSaveBlock(RIVALS_BLOCK, _rivalPairs, RIVALS_BLOCK_SIZE))
        for (eRivalPair& pair : _rivalPairs) {
            // A draw of 1.0 (rounded up from just below) would be rider 40: it wraps to 0.
            pair.first = std::int32_t(randFloat() * 40.0f) % 40;
            // This draw is discarded, as is the one after second. Each pair therefore uses four
            // numbers of the shared generator, and dropping one would change the pairs that follow
            // and whatever else draws from it later.
            randFloat();
            pair.second = std::int32_t(randFloat() * 40.0f) % 40;
            randFloat();
        }
    storeAndRecount();
}

// The range runs by position in the level list, from "gp_J1" to "C8" inclusive, and shrinks to the
// first level alone in a demo. If either name is missing the counts stay at zero, since a last
// index of -1 ends the loop before it starts.
void eResultsManager::countMedals(int medals[3]) const {
    medals[0] = medals[1] = medals[2] = 0;
    int first = theGame.findLevel("gp_J1");
    int last = theGlobalSettings.isDemo() ? first : theGame.findLevel("C8");
    if (first < 0)
        return;
    for (int level = first; level <= last && level < LEVELS; ++level) {
        const eLevelResult& result = _results[level];
        // Without hasResult() a blank entry, whose place is 0, would count as gold. The range test
        // keeps place 3 and stray values from indexing past the three counters.
        if (result.hasResult() && result.place >= 0 && result.place <= 2)
            ++medals[result.place];
    }
}

void eResultsManager::updateGameProgress() {
    int medals[3];
    countMedals(medals);
    // Places 0 to 2 go to progress fields 1 to 3, so gold is field 1.
    for (int place = 0; place < 3; ++place)
        theGame.setGameProgressField(place + 1, float(medals[place]));
}

void eResultsManager::setSuccessOf(int level) {
    if (eLevelResult* result = entryOf(level, "setSuccess"))
        result->success = 1;
    storeAndRecount();
}

// The entry is found through the level's disk name rather than the current index. Passing false
// clears an earlier success, and the blocks are stored even when no entry was found.
void eResultsManager::setSuccessForCurrentLevel(bool success) {
    int level = indexOfLevel(theGame.getCurrentLevelDiskName(), "setSuccessForCurrentLevel");
    if (eLevelResult* result = entryOf(level, "setSuccessForCurrentLevel"))
        result->success = success ? 1 : 0;
    storeAndRecount();
}

bool eResultsManager::getSuccess(eString level) {
    const eLevelResult* result = entryOf(indexOfLevel(level, "getSuccess"), "getSuccess");
    return result && result->success != 0;
}

bool eResultsManager::hasResult(const eString& level) {
    return hasResult(indexOfLevel(level, "hasResult"));
}

int eResultsManager::getPlace(const eString& level) {
    return getPlace(indexOfLevel(level, "getPlace"));
}

bool eResultsManager::hasResult(int level) {
    const eLevelResult* result = entryOf(level, "hasResult");
    return result && result->hasResult();
}

int eResultsManager::getPlace(int level) {
    const eLevelResult* result = entryOf(level, "getPlace");
    return result && result->hasResult() ? result->place : 3;
}

// The current level's contest type picks the formula, whichever level is asked about.
float eResultsManager::getResultValue(int level) {
    const eLevelResult* result = entryOf(level, "getResultValue");
    if (!result || !result->hasResult())
        return 0.0f;
    return currentContestType() == CONTEST_DRESSAGE ? float(result->points)
                                                    : result->time + float(result->points);
}

// A level that has an entry but no result yet gives NO_POINTS (-1); 0 is returned when there is no
// entry, and is also a possible score.
int eResultsManager::getScoreForCurrentLevel() {
    const eLevelResult* result = currentEntry("getScoreForCurrentLevel");
    return result ? result->points : 0;
}

float eResultsManager::getTimeForCurrentLevel() {
    const eLevelResult* result = currentEntry("getTimeForCurrentLevel");
    return result ? result->time : 0.0f;
}

bool eResultsManager::hasMedalThresholds() {
    if (currentContestType() != CONTEST_OTHER)
        return true;
    int level = theGame.getCurrentLevel();
    // insert() reports true just for a level not yet in the set, which limits the warning to one
    // per level. The set is not cleared in end(), so beginning again does not repeat it.
    if (_warnedLevels.insert(level).second)
        eWarningf("eResultsManager: level '%s' is no jumping, dressage or cross-country contest (type '%s'): "
                  "it gives no medal.",
                  theGame.getCurrentLevelDiskName().c_str(),
                  theGame.getCurrentLevelStringProp("type", eString()).c_str());
    return false;
}

// The table holds three factors per contest type, so the enum's order must match its rows. For
// dressage silver the factor is 0.9, and a success time of 50 gives a threshold of 45. The
// hasMedalThresholds test also keeps CONTEST_OTHER from being used as a row.
float eResultsManager::medalThreshold(int place) {
    if (place < 0 || place > 2 || !hasMedalThresholds())
        return 0.0f;
    return _thresholds[int(currentContestType()) * 3 + place] *
           theGame.getCurrentLevelFloatProp("successTimeSeconds", 1.0f);
}

// Dressage wants a high total, so its thresholds fall from gold to bronze; the timed contests want
// a low one. In those, gold also needs a run without penalty points. With a success time of 60 the
// limits are 60, 66 and 72: a total of 58 including 4 points is silver, and a total of 70 is
// bronze.
int eResultsManager::placeFor(float total, float points) {
    float successTime = theGame.getCurrentLevelFloatProp("successTimeSeconds", 1.0f);
    std::printf("successTimeSeconds = %f\n", double(successTime));
    std::fflush(stdout);
    if (!hasMedalThresholds())
        return 3;
    float t0 = medalThreshold(0);
    float t1 = medalThreshold(1);
    float t2 = medalThreshold(2);
    if (currentContestType() == CONTEST_DRESSAGE)
        return total >= t0 ? 0 : total >= t1 ? 1 : total >= t2 ? 2 : 3;
    if (total <= t0)
        return points <= 0.0f ? 0 : 1;
    return total <= t1 ? 1 : total <= t2 ? 2 : 3;
}

// The place is worked out afresh from the last run's figures and the level that is current at the
// time of the call.
int eResultsManager::getPosition() {
    return placeFor(_lastTotal, _lastPoints);
}

bool eResultsManager::setResultForCurrentLevel(float time, int points) {
    // Times are cut, not rounded, to hundredths, so 61.237 becomes 61.23 before it is compared or
    // stored.
    time = std::floor(time * 100.0f) / 100.0f;
    bool dressage = currentContestType() == CONTEST_DRESSAGE;
    float total = dressage ? float(points) : time + float(points);
    _lastTotal = total;
    _lastTime = time;
    _lastPoints = float(points);
    // getPosition reads _lastTotal and _lastPoints, so they must be set first. The last run is
    // remembered even if the level has no entry or keeps its older result.
    _lastPlace = getPosition();
    eLevelResult* result = currentEntry("setResultForCurrentLevel");
    if (!result)
        return false;
    bool asGood = dressage ? total >= result->total : total <= result->total;
    // A worse total can still win through a better medal. With a success time of 60, a stored 54
    // seconds plus 4 points is 58 and silver; a faultless 59 has the worse total but earns gold,
    // so it replaces the entry. Equal totals replace it too.
    if (!asGood && result->hasResult() && _lastPlace >= result->place)
        return false;
    result->time = time;
    result->points = points;
    result->total = total;
    result->place = _lastPlace;
    if (_lastPlace <= 2 && theGame.getCurrentLevelIntProp("contest", 0) != 0)
        setSuccessForCurrentLevel(true);
    storeAndRecount();
    return true;
}

// A first time is accepted as it is; after that just a strictly shorter one is, so an equal time
// returns false. Points are left alone, because a time by itself already makes hasResult() true.
bool eResultsManager::setTimeForCurrentTraining(float time) {
    eLevelResult* result = currentEntry("setTimeForCurrentTraining");
    if (!result || (result->hasResult() && !(time < result->time)))
        return false;
    result->time = time;
    return true;
}

void eResultsManager::unlockLevels() {
    float stage = theGame.getPersistentFloat(PROGRESS_STAGE);
    if (stage == 0.0f)
        return;
    auto open = [this](const char* format, int number) {
        char name[32];
        std::snprintf(name, sizeof name, format, number);
        // The game's own level names: a list without them has nothing to open.
        int level = theGame.findLevel(name);
        if (level >= 0)
            setSuccessOf(level);
    };
    // A stage of 3 opens "gp_t1" to "gp_t3", and a fractional 2.5 also opens three. fmin caps the
    // run at ten levels for higher stages.
    for (int k = 1; float(k - 1) < std::fmin(stage, 10.0f); ++k)
        open("gp_t%d", k);
    // Exactly stage 11 opens the four families, 31 levels in total. The ten "gp_t" levels were
    // already opened by the loop above, and setting their success again changes nothing.
    if (stage == 11.0f)
        for (const auto& family : STAGE_ELEVEN_LEVELS)
            for (int k = 1; k <= family.count; ++k)
                open(family.format, k);
}
