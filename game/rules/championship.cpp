// The championship rules of the results manager: points over seven legs of three levels,
// trophies and medals per leg, the qualification for the final, and the generated standings
// of one contest, in which the player's result stands among 39 rival riders drawn around the
// level's success time. The levels are the game's own names ("j1", "gp_J1", "C1" and so on);
// a list without them holds no result for them.
#include "game/framework/progress/level_list.h"
#include "game/rules/contest_type.h"
#include "game/rules/results_manager.h"
#include "lang/math/geometry.h"

#include <cmath>

namespace {

// Points for gold, silver and bronze in leg 1, legs 2 to 4 and legs 5 to 7.
constexpr std::int32_t LEG_POINTS[3][3] = {{5, 4, 3}, {10, 8, 6}, {30, 25, 20}};
constexpr std::int32_t FINAL_POINTS = 305;

int groupOfLeg(int leg) {
    return leg == 1 ? 0 : leg <= 4 ? 1 : 2;
}

// Faults of a rival's total over the success time, in whole fences: the factors are the
// single-precision ones, the products taken in double.
float rivalFaults(eContestType type, float total, float successTime) {
    double over = double(total) - double(successTime);
    if (type == CONTEST_JUMPING)
        return float(std::trunc(over * double(0.7f) * 0.25) * 4.0);
    return float(std::trunc(over * double(0.4f) / 20.0) * 20.0);
}

} // namespace

void eResultsManager::computePlayerPoints() {
    for (std::int32_t& points : _groupPoints)
        points = 0;
    for (int leg = 1; leg <= 7; ++leg)
        for (const char* format : {"j%d", "d%d", "c%d"}) {
            const eLevelResult* result = namedEntry(format, leg);
            if (result && result->hasResult() && result->place >= 0 && result->place <= 2)
                _groupPoints[groupOfLeg(leg)] += LEG_POINTS[groupOfLeg(leg)][result->place];
        }
    _grandTotal = _groupPoints[0] + _groupPoints[1] + _groupPoints[2];
}

bool eResultsManager::qualifiedForFinal() {
    if (_grandTotal < FINAL_POINTS)
        return false;
    for (const char* name : {"gp_J%d", "gp_D%d", "C%d"}) {
        const eLevelResult* result = namedEntry(name, 7);
        if (!result || !result->success)
            return false;
    }
    return true;
}

bool eResultsManager::legMedals(int leg, int worstPlace) const {
    for (const char* format : {"gp_J%d", "gp_D%d", "C%d"}) {
        const eLevelResult* result = namedEntry(format, leg);
        if (!result || !result->hasResult() || result->place < 0 || result->place > worstPlace)
            return false;
    }
    return true;
}

bool eResultsManager::gotTrophy(int leg) {
    return legMedals(leg + 1, 0) || theGame.getPersistentFloat(PROGRESS_STAGE) == 11.0f;
}

bool eResultsManager::gotMedals(int leg) {
    return legMedals(leg + 1, 2) || theGame.getPersistentFloat(PROGRESS_STAGE) == 11.0f;
}

void eResultsManager::generateStandings() {
    eContestType type = currentContestType();
    bool dressage = type == CONTEST_DRESSAGE;
    float successTime = theGame.getCurrentLevelFloatProp("successTimeSeconds", 0.0f);
    float step = successTime / 30.0f;
    _standings.clear();
    _playerRow = -1;
    int nextRival = 0;
    float running = 0.0f;
    auto playerRow = [&](eStandingRow& row, int i) {
        row.name = theGame.getProfileName();
        row.value = _lastTotal;
        _playerRow = i;
    };
    for (int i = 0; i < STANDING_ROWS; ++i) {
        _standings.emplace_back();
        eStandingRow& row = _standings.back();
        if (i < 3) {
            if (i == _lastPlace) {
                playerRow(row, i);
                running = dressage ? row.value - 2.0f : row.value + 1.0f;
            } else {
                row.name = _rivalNames[nextRival++];
                row.value = medalThreshold(i);
                float r = randFloat();
                if (dressage)
                    row.value += std::floor(r * 5.0f);
                else
                    row.value -= r * 5.0f;
                running = row.value;
            }
            continue;
        }
        float r = randFloat();
        if (dressage)
            running -= std::floor(r * step);
        else
            running += r * step;
        bool reached = dressage ? _lastTotal >= running : _lastTotal <= running;
        if (_playerRow < 0 && (reached || i == STANDING_ROWS - 1)) {
            playerRow(row, i);
            running = _lastTotal + 1.0f;
        } else {
            row.name = nextRival < RIVALS ? _rivalNames[nextRival++] : eWString();
            row.value = running;
        }
    }
    if (type == CONTEST_JUMPING || type == CONTEST_CROSS_COUNTRY) {
        for (int i = 0; i < STANDING_ROWS; ++i) {
            eStandingRow& row = _standings[std::size_t(i)];
            row.total = row.value;
            if (i == _playerRow) {
                row.value = _lastTime;
                row.faults = _lastPoints;
            } else {
                row.faults = rivalFaults(type, row.total, successTime);
                row.value = row.total - row.faults;
            }
        }
    }
    if (dressage)
        return;
    if (_lastPlace == 1 && _standings[1].total < _standings[0].total) {
        float r = randFloat();
        _standings[0].faults = 0.0f;
        _standings[0].value = _standings[0].total = _standings[1].total - 3.0f * r - 1.0f;
    }
    for (int i = 0; i < STANDING_ROWS; ++i) {
        if (i == _playerRow)
            continue;
        eStandingRow& row = _standings[std::size_t(i)];
        float over = row.value - successTime;
        if (over >= 2.0f && (row.faults == 0.0f || randFloat() < 0.5f)) {
            float fences = std::floor(over * 0.5f);
            row.faults += fences;
            row.value -= fences;
        }
    }
}
