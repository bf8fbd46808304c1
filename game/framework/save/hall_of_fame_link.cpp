/*
 * Lets callers use hallOfFame() without a null check: it returns the installed link, or a shared
 * do-nothing object while none is set.
 */
#include "game/framework/save/hall_of_fame_link.h"

namespace {

eHallOfFameLink theNoHallOfFame;
eHallOfFameLink* theLink = nullptr;

} // namespace

eHallOfFameLink::~eHallOfFameLink() = default;
bool eHallOfFameLink::isDirty() const {
    return false;
}
void eHallOfFameLink::clearDirty() {}

eHallOfFameLink& hallOfFame() {
    return theLink ? *theLink : theNoHallOfFame;
}

void setHallOfFameLink(eHallOfFameLink* link) {
    theLink = link;
}
