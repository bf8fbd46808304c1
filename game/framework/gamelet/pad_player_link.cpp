/*
 * Answers the pad gadget's questions from the state of the running game, the multiplayer game and
 * the net manager, and keeps none of its own.
 */
#include "game/framework/gamelet/pad_player_link.h"

#include "gadgets/hero/pad_gadget_link.h"
#include "game/framework/gamelet/game_application.h"
#include "game/framework/multiplayer/mp_game.h"
#include "game/framework/net/net_mgr.h"
#include "game/framework/progress/level_list.h"
#include "script/runtime/actor/actor.h"

namespace {

class GamePadPlayerLink : public ePadPlayerLink {
public:
    int playerSlot(const Actor* actor) override {
        if (!theGame.isMPMode())
            return 0;
        int player = theMPGame.getPlayerIdxByActorName(actor);
        // In a net game the player index is turned into a net slot; an actor without a player
        // stays -1 and is not looked up.
        if (theMPGame.netIndex() >= 0)
            player = player < 0 ? -1 : theNetMgr.findSlotByPlayerIdx(player);
        return player;
    }
    // A host without a display (dedicated) has no player of its own.
    bool isLocalNetHero(const Actor* actor) override {
        int player = theMPGame.netIndex();
        // The range tests must precede player(player), which is indexed with the same number.
        return actor && player >= 0 && player < theMPGame.numPlayers &&
               theMPGame.player(player).hero.get() == actor &&
               (!theMPGame.isServer || theNetMgr.isLocalDisplay());
    }
    bool isServedNetHero(const Actor* actor) override {
        // True on the server for the hero of a player other than its own displayed one.
        return theMPGame.netIndex() >= 0 && theMPGame.isServer && theMPGame.getPlayerIdxByHero(actor) >= 0 &&
               !isLocalNetHero(actor);
    }
    Actor* applicationHero() override {
        auto* application = dynamic_cast<eGameApplication*>(theApplication);
        return application ? application->getHero() : nullptr;
    }
};

} // namespace

void installPadPlayerLink() {
    // Static, because the pointer handed over must stay valid after this function returns; a
    // second call installs the same object.
    static GamePadPlayerLink link;
    setPadPlayerLink(&link);
}
