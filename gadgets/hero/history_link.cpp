/*
 * Gives the motion history one way to reach the game above it, with a base link that answers for a
 * world without players. The pointer starts at that link and returns to it on null, so
 * heroWorldLink() has an object to refer to.
 */
#include "gadgets/hero/history_link.h"

namespace {

eHeroWorldLink defaultLink;
eHeroWorldLink* installedLink = &defaultLink;

} // namespace

eHeroWorldLink::~eHeroWorldLink() = default;

int eHeroWorldLink::playerIdxByHero(const Actor*) {
    return -1;
}

eNode* eHeroWorldLink::findStartPoint(const eString&) {
    return nullptr;
}

void eHeroWorldLink::setPlayerReplica(int, eReplicationClient*) {}

void eHeroWorldLink::attachNetData(void*, int, eNetDataMutator*) {}

int eHeroWorldLink::slotItem(int) {
    return -1;
}

void eHeroWorldLink::setSlotItem(int, int) {}

bool eHeroWorldLink::isLocalSlot(int) {
    return false;
}

eHeroWorldLink& heroWorldLink() {
    return *installedLink;
}

void setHeroWorldLink(eHeroWorldLink* link) {
    installedLink = link ? link : &defaultLink;
}
