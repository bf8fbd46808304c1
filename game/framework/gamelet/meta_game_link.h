// What the game application asks of the metagame of the game rules, which sit above it: start
// it for one or several local players, name the players, and fill its level table. The game
// rules install their metagame at start-up; until then every call does nothing and the table
// has no level. Not owned. Main thread only.
#pragma once

#include "lang/string.h"

class eMetaGameLink {
public:
    virtual ~eMetaGameLink();

    virtual void startSingleplayer();
    virtual void startMultiplayer();
    virtual void playMultiplayerSequence();
    virtual void addPlayer(const eString& nick);
    virtual int getNumLevels();
    virtual void setLevel(int index, const eString& name, const eString& type, const eString& disk);
};

eMetaGameLink& metaGame();
void setMetaGameLink(eMetaGameLink* link);
