#include "game/framework/save/hall_of_fame_link.h"

namespace {

const HallOfFameLink NO_HALL_OF_FAME = {[] { return false; }, [] {}};
const HallOfFameLink* link = &NO_HALL_OF_FAME;

} // namespace

void setHallOfFameLink(const HallOfFameLink* installed) {
    link = installed ? installed : &NO_HALL_OF_FAME;
}

bool isHallOfFameDirty() {
    return link->isDirty();
}

void clearHallOfFameDirty() {
    link->clearDirty();
}
