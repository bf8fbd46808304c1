/*
 * Keeps one replaceable pointer and a fallback object with empty methods, so callers of metaGame()
 * need no null test.
 */
#include "game/framework/gamelet/meta_game_link.h"

namespace {

eMetaGameLink theNullMetaGame;
eMetaGameLink* theLink = nullptr;

} // namespace

eMetaGameLink::~eMetaGameLink() = default;
void eMetaGameLink::startSingleplayer() {}
void eMetaGameLink::startMultiplayer() {}
void eMetaGameLink::playMultiplayerSequence() {}
void eMetaGameLink::addPlayer(const eString&) {}
int eMetaGameLink::getNumLevels() {
    return 0;
}
void eMetaGameLink::setLevel(int, const eString&, const eString&, const eString&) {}

eMetaGameLink& metaGame() {
    return theLink ? *theLink : theNullMetaGame;
}

// Only the pointer is kept: a link must be replaced, or null set, before it is destroyed.
void setMetaGameLink(eMetaGameLink* link) {
    theLink = link;
}
