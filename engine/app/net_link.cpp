/*
 * Supplies the answers the shell gets while no network framework is installed: the base classes
 * are concrete, their setters discard the value and their queries describe one local player. Both
 * accessors test their pointer on every call, so an install, or a null, takes effect at the next
 * call. A reference kept from before still names the old object.
 */
#include "engine/app/net_link.h"

namespace {

eNetMgrLink theLocalNetManager;
eMPGameLink theLocalGame;
eNetMgrLink* theNetManager = nullptr;
eMPGameLink* theGame = nullptr;

} // namespace

eNetMgrLink::~eNetMgrLink() = default;
void eNetMgrLink::setServerAddress(const eString&) {}
void eNetMgrLink::init(int) {}
void eNetMgrLink::preUpdate(float) {}
void eNetMgrLink::postUpdate(float) {}
void eNetMgrLink::launch() {}
void eNetMgrLink::requestRestart() {}
void eNetMgrLink::reset() {}
bool eNetMgrLink::isLocalDisplay() const {
    return true;
}
void eNetMgrLink::setLocalDisplay(bool) {}
void eNetMgrLink::setPacketLog(bool) {}
void eNetMgrLink::setDemoRecord(bool) {}
void eNetMgrLink::setDemoPlay(bool) {}
bool eNetMgrLink::isPlayingDemo() const {
    return false;
}
bool eNetMgrLink::wantsFixedStep() const {
    return false;
}
void eNetMgrLink::setFrameMarker(int) {}
bool eNetMgrLink::holdsFrame() const {
    return false;
}
bool eNetMgrLink::hasNoFrame() const {
    return false;
}
bool eNetMgrLink::isWaitingForServer() const {
    return false;
}
bool eNetMgrLink::isResimulating() const {
    return false;
}

eMPGameLink::~eMPGameLink() = default;
int eMPGameLink::playerCount() const {
    return 1;
}
void eMPGameLink::setPlayerCount(int) {}
// Negative because 0 is a valid player index: currentPadFrame tests netIndex() >= 0 before it
// believes isHost.
int eMPGameLink::netIndex() const {
    return -1;
}
bool eMPGameLink::isHost() const {
    return false;
}
bool eMPGameLink::isClient() const {
    return false;
}
bool eMPGameLink::isNotDrawnHere() const {
    return false;
}
void eMPGameLink::drawViews(eScene*, eDrawContext*) {}
float eMPGameLink::viewAspectScale() const {
    return 1.0f;
}

// Zero although playerCount is 1, so a loop bounded by this count never reaches the null that
// observer returns.
int eMPGameLink::observerCount() const {
    return 0;
}
eObserver* eMPGameLink::observer(int) const {
    return nullptr;
}
Actor* eMPGameLink::playerHero(int) const {
    return nullptr;
}

eNetMgrLink& netManager() {
    return theNetManager ? *theNetManager : theLocalNetManager;
}

eMPGameLink& mpGame() {
    return theGame ? *theGame : theLocalGame;
}

void setNetMgrLink(eNetMgrLink* link) {
    theNetManager = link;
}

void setMPGameLink(eMPGameLink* link) {
    theGame = link;
}
