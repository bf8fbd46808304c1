// The contest type of the current level, from its property "type" in the level list: jumping,
// dressage, cross-country or any other. Dressage ranks higher scores first, the others lower
// times first. Main thread only.
#pragma once

enum eContestType : int {
    CONTEST_JUMPING = 0,
    CONTEST_DRESSAGE = 1,
    CONTEST_CROSS_COUNTRY = 2,
    CONTEST_OTHER = 3,
};

// "jumping" 0, "dressage" 1, "crossCountry" 2 (compared with case), anything else 3 (also a
// level without the property, or no current level).
eContestType currentContestType();
eContestType contestTypeOf(const char* type);
