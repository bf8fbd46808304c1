/*
 * Holds the one eMPGame, whose drawViews is empty, and registers the links.
 */
#include "game/framework/mp_game.h"

#include "game/framework/net_mgr.h"

eMPGame theMPGame;

void eMPGame::drawViews(eScene*, eDrawContext*) {}

void installFrameworkLinks() {
    setNetMgrLink(&theNetMgr);
    setMPGameLink(&theMPGame);
}
