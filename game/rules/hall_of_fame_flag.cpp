/*
 * Holds the single flag in a function-local static, built on first use.
 */
#include "game/rules/hall_of_fame_flag.h"

eHallOfFameFlag& hallOfFameFlag() {
    static eHallOfFameFlag flag;
    return flag;
}

void installHallOfFameLink() {
    setHallOfFameLink(&hallOfFameFlag());
}
