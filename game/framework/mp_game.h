// eMPGame "theMPGame": the multiplayer game as far as the application shell reaches it: the
// player count ("-net" raises it to at least 2), this machine's player index in a network game
// (negative: none runs), the host flag, the dedicated host's no-drawing flag, and drawing every
// player's view. Players and their views are not built yet: nothing is drawn and the mouse
// camera moves the application's own observer. installFrameworkLinks hands this object and
// theNetMgr to the application shell. Main thread only.
#pragma once

#include "engine/app/net_link.h"

class eMPGame : public eMPGameLink {
public:
    int playerCount() const override { return _playerCount; }
    void setPlayerCount(int count) override { _playerCount = count; }
    int netIndex() const override { return _netIndex; }
    bool isHost() const override { return _host; }
    bool isNotDrawnHere() const override { return _notDrawnHere; }
    void drawViews(eScene* scene, eDrawContext* drawContext) override;

    void setNetIndex(int index) noexcept { _netIndex = index; }
    void setHost(bool host) noexcept { _host = host; }
    void setNotDrawnHere(bool on) noexcept { _notDrawnHere = on; }

private:
    int _playerCount = 1;
    int _netIndex = -1;
    bool _host = false;
    bool _notDrawnHere = false;
};

extern eMPGame theMPGame;

// Makes theNetMgr and theMPGame the ones the application shell asks.
void installFrameworkLinks();
