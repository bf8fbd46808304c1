/*
 * Turns a level's type text into a contest type with strcmp, which needs a non-null pointer; text
 * matching none of the three names falls through to CONTEST_OTHER.
 */
#include "game/rules/contest_type.h"

#include "game/framework/progress/level_list.h"

#include <cstring>

eContestType contestTypeOf(const char* type) {
    if (std::strcmp(type, "jumping") == 0)
        return CONTEST_JUMPING;
    if (std::strcmp(type, "dressage") == 0)
        return CONTEST_DRESSAGE;
    if (std::strcmp(type, "crossCountry") == 0)
        return CONTEST_CROSS_COUNTRY;
    return CONTEST_OTHER;
}

eContestType currentContestType() {
    return contestTypeOf(theGame.getCurrentLevelStringProp("type", eString()).c_str());
}
