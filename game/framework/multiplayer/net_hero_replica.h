// The heroes' replication records as the net game's player data. eHeroReplicas keeps each
// player's replication client (the hero's motion history, entered when it begins); an
// eHeroReplicaData serves one slot of a net manager and writes or reads the record of the hero
// that the slot's player plays, so the server's own-hero record reaches that player's client
// with the motion state it needs before its inputs are replayed. installGameHeroLink gives the
// motion histories the game's players (theMPGame) and theNetMgr's slots. Main thread only.
#pragma once

#include "game/framework/net/net_player_data.h"
#include "game/framework/net/net_records.h"

class eNetMgr;
class eReplicationClient;

struct eHeroReplicas {
    eReplicationClient* clients[NET_MAX_PLAYERS] = {};

    // Null for a player out of range or without a hero.
    eReplicationClient* of(int player) const noexcept {
        return player >= 0 && player < NET_MAX_PLAYERS ? clients[player] : nullptr;
    }
};

class eHeroReplicaData : public eNetPlayerData {
public:
    eHeroReplicaData(const eNetMgr& mgr, const eHeroReplicas& replicas, int slot)
        : _mgr(mgr), _replicas(replicas), _slot(slot) {}

    // 0 bytes while the slot's player has no hero; a record beyond NET_MAX_PLAYER_DATA is fatal
    // (its size would not fit the packet's byte).
    int write(std::uint8_t* out) override;
    // False when the hero's history dropped the record as malformed.
    bool read(const std::uint8_t* data, int size) override;

private:
    eReplicationClient* client() const;

    const eNetMgr& _mgr;
    const eHeroReplicas& _replicas;
    int _slot;
};

void installGameHeroLink();
