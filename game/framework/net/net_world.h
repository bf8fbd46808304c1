// What the net manager reads from and does to the running game: the states of the actors it
// replicates and of the rigid bodies, the replicator's replay, the level's check value, the player
// actors' messages, the pads, and the application's level requests. The game installs its own with
// setNetWorld; the default has no actors and no bodies and does nothing. Not owned; main thread.
#pragma once

#include "game/framework/net/net_records.h"

#include <cstdint>

struct eNetInput;

class eNetWorld {
public:
    virtual ~eNetWorld() = default;

    virtual int actorCount() { return 0; }
    virtual int bodyCount() { return 0; }
    // NET_ACTOR_REPLICATED, NET_ACTOR_ADVANCES (layer times run on while held).
    virtual std::uint8_t actorMode(int) { return 1; }
    virtual void captureActor(int, eNetActorRecord&) {}
    virtual void applyActor(int, const eNetActorRecord&) {}
    virtual void captureBody(int, eNetBodyRecord&) {}
    virtual void applyBody(int, const eNetBodyRecord&) {}
    // After a packet's bodies were applied.
    virtual void syncBodies() {}
    // Replays count replicator frames of the block after skipping skip.
    virtual void replay(const std::uint8_t* data, int size, int skip, int count);
    // Folds the level's structure (actors, their gadgets, node references, tracks, strings; the
    // object table) into the check value, in the order both sides use.
    virtual void foldLevelCrc(std::uint32_t&) {}
    // The actor index of a player's avatar (the multiplayer game's player), -1 when none.
    virtual int playerActor(int) { return -1; }
    // "setModel" (argument the model), "enablePlayer", "disablePlayer", "fadeOut", "resetCamera".
    virtual void sendPlayerMessage(int, const char*, int) {}
    // A client's input reaches the pad of its slot and the observer of its player (-1: none).
    virtual void applyInput(int, int, const eNetInput&) {}
    // This machine's input: its pad and the view direction of the player's observer (-1: none).
    virtual void readInput(int, eNetInput&) {}
    // The hero's movement step run again with a recorded input (the client's prediction).
    virtual void predictHero(int, const eNetInput&, float) {}
    // Moves an actor without touching the rest of its state (the client's smoothing).
    virtual void placeActor(int, const float*) {}
    // The player table's local player (its single view, the pads' net index) and whether this
    // machine serves: a net game that starts names them, one that ends gives -1 and false.
    virtual void setLocalPlayer(int, bool) {}
    virtual void setUserLevelName(const char*) {}
    virtual void restartLevel() {}
    // Console text (the chat).
    virtual void textOutput(const char*) {}
};

void setNetWorld(eNetWorld* world);
eNetWorld& netWorld();
