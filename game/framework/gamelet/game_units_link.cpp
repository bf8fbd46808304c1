#include "game/framework/gamelet/game_units_link.h"

namespace {

eGameUnitsLink theNoUnits;
eGameUnitsLink* theLink = nullptr;

} // namespace

eGameUnitsLink::~eGameUnitsLink() = default;
void eGameUnitsLink::addGroupManager() {}
void eGameUnitsLink::addGameApplicationStatics() {}
void eGameUnitsLink::addVodurUvereroStatics() {}

eGameUnitsLink& gameUnits() {
    return theLink ? *theLink : theNoUnits;
}

void setGameUnitsLink(eGameUnitsLink* link) {
    theLink = link;
}
