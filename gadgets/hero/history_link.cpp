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

eHeroWorldLink& heroWorldLink() {
    return *installedLink;
}

void setHeroWorldLink(eHeroWorldLink* link) {
    installedLink = link ? link : &defaultLink;
}
