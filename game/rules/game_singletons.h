// Stand-ins for the singleton gadgets the game's units put into the static pool before the
// application exists, under their real names and class rows, until their subsystems are built:
// the metagame "theMetaGame" (it counts the players and levels it is given), the group
// manager, the slow-motion control, the object-thrower pool, the autonomous-agent manager, the
// results, quiz and mission managers, the quest tracker and the UI icon manager (each does
// nothing yet). installGameSingletons hands them to the game framework. Main thread only.
#pragma once

#include "game/framework/gamelet/meta_game_link.h"
#include "lang/registration.h"
#include "script/runtime/actor/gadget.h"

#include <span>

class eMetaGame : public Gadget, public eMetaGameLink {
    E_CLASS(eMetaGame)

    eMetaGame();

    void startSingleplayer() override;
    void startMultiplayer() override;
    void playMultiplayerSequence() override {}
    void addPlayer(const eString& nick) override;
    int getNumLevels() override { return _levels; }
    void setLevel(int index, const eString& name, const eString& type, const eString& disk) override;

    int playerCount() const noexcept { return _players; }
    bool isMultiplayer() const noexcept { return _multiplayer; }

private:
    int _players = 0;
    int _levels = 0;
    bool _multiplayer = false;
};

extern eMetaGame theMetaGame;

// The class rows of the stand-ins.
std::span<const eClassRegistration> gameSingletonRegistrations();
// The metagame link and the static-pool entries of the game's units.
void installGameSingletons();
