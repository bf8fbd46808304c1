#include "game/rules/hall_of_fame_flag.h"

#include "game/framework/save/hall_of_fame_link.h"

bool hallOfFameDirty = false;

void installHallOfFameLink() {
    static const HallOfFameLink LINK = {[] { return hallOfFameDirty; }, [] { hallOfFameDirty = false; }};
    setHallOfFameLink(&LINK);
}
