/*
 * Carries a hero's motion record between its replication client and the player data of a net slot.
 * Each write or read looks up the slot's current player and then that player's client, so a change
 * of player needs no new registration. The link object owns both the client table and the slot
 * objects that refer to it, and the hero code fills the table through setPlayerReplica.
 */
#include "game/framework/multiplayer/net_hero_replica.h"

#include "gadgets/hero/history.h"
#include "gadgets/hero/history_link.h"
#include "game/framework/multiplayer/mp_game.h"
#include "game/framework/net/net_mgr.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"

#include <cstring>
#include <memory>

eReplicationClient* eHeroReplicaData::client() const {
    return _replicas.of(_mgr.getSlotPlayerIdx(_slot));
}

int eHeroReplicaData::write(std::uint8_t* out) {
    eReplicationClient* hero = client();
    if (!hero)
        return 0;
    // Built in a local buffer, so the size is checked before a byte reaches out.
    std::uint8_t record[eHistory::REPLICA_CAPACITY];
    int size = hero->writeReplica(record);
    if (size > NET_MAX_PLAYER_DATA)
        eErrorf("'%s': a replication record of %i bytes; a net packet carries at most %i.",
                replicaClientName(hero), size, NET_MAX_PLAYER_DATA);
    if (size > 0)
        std::memcpy(out, record, std::size_t(size));
    return size < 0 ? 0 : size;
}

bool eHeroReplicaData::read(const std::uint8_t* data, int size) {
    eReplicationClient* hero = client();
    if (!hero)
        return true;
    // readReplica returns nothing, so a refusal shows only as a change in this global count.
    int dropped = eHistory::droppedReplicas();
    hero->readReplica(data, size);
    return eHistory::droppedReplicas() == dropped;
}

namespace {

void mergeIntoMutator(void* context, void* address, const std::uint8_t* data, int size) {
    static_cast<eNetDataMutator*>(context)->mergeNetData(address, data, size);
}

class GameHeroLink : public eHeroWorldLink {
public:
    GameHeroLink() {
        for (int slot = 0; slot < NET_MAX_PLAYERS; ++slot)
            _slots[slot] = std::make_unique<eHeroReplicaData>(theNetMgr, _replicas, slot);
    }

    int playerIdxByHero(const Actor* actor) override { return theMPGame.getPlayerIdxByHero(actor); }
    void setPlayerReplica(int player, eReplicationClient* client) override {
        if (player < 0 || player >= NET_MAX_PLAYERS)
            return;
        _replicas.clients[player] = client;
        // The same slot objects are handed over on each call; only the table entry has changed.
        for (int slot = 0; slot < NET_MAX_PLAYERS; ++slot)
            theNetMgr.setPlayerData(slot, _slots[slot].get());
    }

    void attachNetData(void* address, int size, eNetDataMutator* mutator) override {
        if (mutator)
            theNetMgr.attachNetData(address, size, &mergeIntoMutator, mutator);
        else
            theNetMgr.attachNetData(address, size, eNetMgr::NetDataHandler(nullptr));
    }

private:
    // Declared before _slots, whose objects keep a reference to it, so it is destroyed after them.
    eHeroReplicas _replicas;
    std::unique_ptr<eHeroReplicaData> _slots[NET_MAX_PLAYERS];
};

} // namespace

void installGameHeroLink() {
    static GameHeroLink link;
    setHeroWorldLink(&link);
}
