// The net manager's view of the running game: the replicated actors are theActors (a script that is
// not simulated), captured from and applied to their node flags, transform, active state,
// node-reference switches and animation layers, with the velocity of an actor's motion history
// for the client's coasting; the players are theMPGame's; level requests go to the application;
// input travels through the pads' net state and the players' observers; the client's prediction
// replays inputs through the hero's active movement gadget. installGameNetWorld makes it the
// world every net manager uses. Main thread only.
#pragma once

#include "game/framework/net/net_world.h"

class Actor;
class eBasePhysics;

class eGameNetWorld : public eNetWorld {
public:
    int actorCount() override;
    std::uint8_t actorMode(int index) override;
    void captureActor(int index, eNetActorRecord& record) override;
    void applyActor(int index, const eNetActorRecord& record) override;
    // The global physics world's bodies; after applying, the physics objects hear of it.
    int bodyCount() override;
    void captureBody(int index, eNetBodyRecord& record) override;
    void applyBody(int index, const eNetBodyRecord& record) override;
    void syncBodies() override;
    void foldLevelCrc(std::uint32_t& crc) override;
    int playerActor(int player) override;
    void sendPlayerMessage(int player, const char* name, int argument) override;
    // theMPGame's net index, view and host flag.
    void setLocalPlayer(int player, bool host) override;
    void setUserLevelName(const char* name) override;
    void restartLevel() override;
    void textOutput(const char* text) override;
    void applyInput(int slot, int player, const eNetInput& input) override;
    void readInput(int player, eNetInput& input) override;
    void predictHero(int index, const eNetInput& input, float step) override;
    void placeActor(int index, const float* position) override;

protected:
    // The actor of an index of the replicated list (theActors); null beyond it.
    virtual Actor* actorAt(int index);
    // The gadget that steps the actor's movement now (its active states'); null when none.
    virtual eBasePhysics* movementOf(Actor& actor);
};

// The state word's index bits hold at most this state index.
constexpr int NET_MAX_STATE_INDEX = 0x1FF;

// The node-reference switches of an actor (bit k: reference k + 1 is enabled).
std::uint32_t nodeRefMaskOf(const Actor& actor);

void installGameNetWorld();
