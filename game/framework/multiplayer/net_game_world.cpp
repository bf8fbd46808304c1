/*
 * Translates between the running level and the records the network code exchanges: the capture
 * methods fill records from actors, bodies and the pad, and the apply methods write them back.
 * Both directions share one layout, so a change to one needs the same change in its partner.
 * Actors are named by their index in theActors and bodies by their index in the ODE world, which
 * works only while both sides hold them in the same order. foldLevelCrc condenses the actors'
 * structure into a checksum, so that a difference between the sides can show.
 */
#include "game/framework/multiplayer/net_game_world.h"

#include "engine/anim/track.h"
#include "engine/app/application.h"
#include "engine/scene/core/observer.h"
#include "engine/window/pad_net_state.h"
#include "engine/world/ode_world.h"
#include "gadgets/hero/base_physics.h"
#include "game/framework/multiplayer/mp_game.h"
#include "game/framework/multiplayer/net_hero_step.h"
#include "game/framework/net/net_client_packet.h"
#include "game/framework/net/net_server_frame.h"
#include "lang/crc32.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/replicator.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/actor/state.h"
#include "script/vocabulary/boxes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace {

// Reference 0 has no bit in the mask, and the 32 after it fill a 32-bit word.
constexpr int MAX_NODE_REFS = 33;
constexpr int STATE_INDEX_SHIFT = 4;

eNode* nodeOf(eRefCounter* object) {
    return object && object->isKindOf(&eNode::typeInfo) ? static_cast<eNode*>(object) : nullptr;
}

// An object that is not in the list, null included, gives -1.
int actorIndexOf(const eObject* object) {
    for (int i = 0; i < theActors.count(); ++i)
        if (theActors[i] == object)
            return i;
    return -1;
}

// Packs the layer count, the node's flags and the state index into one word; applyActor takes the
// same bits apart. The index sits above the lowest four bits, so state 3 adds 3 << 4 = 48.
std::uint16_t stateWordOf(Actor& actor, int layers) {
    std::uint16_t word = std::uint16_t(layers) & NET_STATE_LAYERS;
    if (actor.hasFlags(eNode::INHERIT_SRP))
        word |= NET_STATE_NODE_1000;
    if (actor.hasFlags(eNode::UPDATE))
        word |= NET_STATE_NODE_400;
    if (actor.isVisible())
        word |= NET_STATE_VISIBLE;
    if (actor.isEnabled())
        word |= NET_STATE_ENABLED;
    State* state = actor.innermostState();
    int index = state ? state->stateIndex() : 0;
    // An index too large for its bits is sent as 0. Masking alone would leave the low bits, which
    // name some other state. An actor without a state sends 0 as well.
    if (index > NET_MAX_STATE_INDEX)
        index = 0;
    word |= std::uint16_t(index << STATE_INDEX_SHIFT) & NET_STATE_INDEX;
    return word;
}

void captureLayers(eAnimate& animation, eNetActorRecord& record) {
    int layers = std::min(animation.activeCount(), NET_MAX_LAYERS);
    for (int i = 0; i < layers; ++i) {
        const ePlayRecord& play = animation.active(i);
        record.tracks[i] = std::uint8_t(play.trackIndex);
        record.times[i] = play.elapsed;
        // Layer 0's weight is not sent, because applyLayers sets it to 1. The others move down by
        // one: layer 2's weight is in weights[1].
        if (i > 0)
            record.weights[i - 1] = encodeLayerWeight(play.weight);
    }
}

// The server's layers replace the client's: a record whose track differs starts that track at
// the sent time; the others take the time and weight.
void applyLayers(eAnimate& animation, const eNetActorRecord& record) {
    int layers = record.layerCount();
    if (animation.trackCount() == 0)
        return;
    for (int i = 0; i < layers; ++i) {
        // The track number comes from the record, so one this animation does not have falls back
        // to track 0.
        int track = record.tracks[i] < animation.trackCount() ? record.tracks[i] : 0;
        // The count is tested first, because active(i) may be asked only for a layer that exists.
        if (i >= animation.activeCount() || animation.active(i).trackIndex != track)
            animation.play(track, 0.0f, record.times[i], 0.0f);
        // The layer count is read again, since play may have changed it; the index is held to the
        // last active layer.
        ePlayRecord& play = animation.active(std::min(i, animation.activeCount() - 1));
        play.elapsed = record.times[i];
        play.weight = i == 0 ? 1.0f : std::max(0.0f, decodeLayerWeight(record.weights[i - 1]));
    }
}

eApplication* application() {
    return theApplication;
}

} // namespace

// Bit k stands for reference k + 1, so an enabled node at reference 3 sets bit 2, value 4. A
// reference that is empty or not a node leaves its bit clear, and references past the limit are
// not looked at.
std::uint32_t nodeRefMaskOf(const Actor& actor) {
    std::uint32_t mask = 0;
    int count = std::min(actor.nodeRefCount(), MAX_NODE_REFS);
    for (int k = 0; k + 1 < count; ++k)
        if (eNode* node = nodeOf(actor.nodeRef(k + 1)); node && node->isEnabled())
            mask |= 1u << k;
    return mask;
}

int eGameNetWorld::actorCount() {
    return theActors.count();
}

// Actors with a simulated script run on every machine; the server owns the others.
std::uint8_t eGameNetWorld::actorMode(int index) {
    Actor* actor = actorAt(index);
    return actor && actor->hasUnsimulatedScript() ? NET_ACTOR_REPLICATED : 0;
}

void eGameNetWorld::captureActor(int index, eNetActorRecord& record) {
    // The record is cleared before the actor is looked up, so a bad index yields a blank record
    // and not the previous actor's data.
    record = eNetActorRecord();
    Actor* actor = actorAt(index);
    if (!actor)
        return;
    captureLayers(*actor->animation(), record);
    record.state = stateWordOf(*actor, std::min(actor->animation()->activeCount(), NET_MAX_LAYERS));
    int holder = actorIndexOf(actor->owner());
    record.holder = std::int16_t(holder < 0 ? NET_NO_HOLDER : holder);
    record.nodeRefMask = nodeRefMaskOf(*actor);
    const eSRP& srp = actor->getLocalSRP();
    record.scale = srp.scale;
    record.position[0] = srp.position.x;
    record.position[1] = srp.position.y;
    record.position[2] = srp.position.z;
    float q[4] = {srp.rotation.x, srp.rotation.y, srp.rotation.z, srp.rotation.w};
    // The order x, y, z, w is the one applyActor hands to eQuat after rebuildRotation.
    quantiseRotation(q, record.rotation);
    historyVelocity(*actor, record.velocity);
}

void eGameNetWorld::applyActor(int index, const eNetActorRecord& record) {
    Actor* actor = actorAt(index);
    if (!actor)
        return;
    actor->setFlags(eNode::INHERIT_SRP, record.state & NET_STATE_NODE_1000);
    actor->setFlags(eNode::UPDATE, record.state & NET_STATE_NODE_400);
    actor->setVisible(record.state & NET_STATE_VISIBLE);
    actor->setEnabled(record.state & NET_STATE_ENABLED);
    // The references, the pose and the layers are written after the state is synchronised, so the
    // record has the last word on them.
    syncActorState(actor, (record.state & NET_STATE_INDEX) >> STATE_INDEX_SHIFT);
    int count = std::min(actor->nodeRefCount(), MAX_NODE_REFS);
    for (int k = 0; k + 1 < count; ++k)
        if (eNode* node = nodeOf(actor->nodeRef(k + 1)))
            node->setEnabled(record.nodeRefMask & (1u << k));
    float q[4];
    rebuildRotation(record.rotation, q);
    actor->setSRP(eSRP(record.scale, eQuat(q[0], q[1], q[2], q[3]),
                       ePoint3(record.position[0], record.position[1], record.position[2])));
    applyLayers(*actor->animation(), record);
}

// The level's structure as both sides load it: per actor its gadgets, node references, tracks
// and whether it has a script.
void eGameNetWorld::foldLevelCrc(std::uint32_t& crc) {
    crc32AddWord(crc, std::uint32_t(theActors.count()));
    for (int i = 0; i < theActors.count(); ++i) {
        Actor& actor = *theActors[i];
        crc32AddWord(crc, std::uint32_t(actor.gadgetCount()));
        for (int g = 0; g < actor.gadgetCount(); ++g) {
            Gadget* gadget = actor.gadget(g);
            // An empty gadget slot adds a 0, so the same gadgets in different slots give a
            // different checksum.
            crc32AddWord(crc, gadget ? gadget->getTypeInfo()->classId() : 0u);
        }
        // The limit is enforced here because nodeRefMaskOf and applyActor only clamp the count and
        // would pass over the extra references in silence.
        if (actor.nodeRefCount() > MAX_NODE_REFS)
            eErrorf("'%s': Too many noderefs (%i, max 32 + 1).", actor.getName().c_str(),
                    actor.nodeRefCount());
        crc32AddWord(crc, std::uint32_t(actor.nodeRefCount()));
        for (int r = 0; r < actor.nodeRefCount(); ++r) {
            eRefCounter* ref = actor.nodeRef(r);
            crc32AddWord(crc, ref && ref->isKindOf(&eObject::typeInfo)
                                  ? static_cast<eObject*>(ref)->getTypeInfo()->classId()
                                  : 0u);
        }
        eAnimate& animation = *actor.animation();
        crc32AddWord(crc, std::uint32_t(animation.trackCount()));
        for (int t = 0; t < animation.trackCount(); ++t) {
            const eTrack* track = animation.track(t);
            // The track's length, cut to a whole number, goes into the upper 16 bits and the loop
            // mode into the lower ones: length 40.7 with mode 1 gives 40 * 65536 + 1 = 2621441.
            // The step through a signed integer keeps a negative length defined, as converting a
            // negative float straight to unsigned is not.
            auto length = std::uint32_t(std::int32_t(track->rangeEnd() - track->rangeStart()));
            crc32AddWord(crc, (length * 65536u) | std::uint32_t(track->loopMode()));
        }
        crc32AddWord(crc, actor.script() ? 1u : 0u);
    }
}

int eGameNetWorld::playerActor(int player) {
    // The bound is the table's size, not the number of players in use; an unused entry has no hero
    // and so gives -1 as well.
    if (player < 0 || player >= eMPGame::MAX_PLAYERS)
        return -1;
    return actorIndexOf(theMPGame.player(player).hero.get());
}

void eGameNetWorld::sendPlayerMessage(int player, const char* name, int argument) {
    int index = playerActor(player);
    Actor* actor = actorAt(index);
    if (!actor || !application())
        return;
    // Only "setModel" carries the argument; for other messages it is dropped.
    if (std::string_view(name) == "setModel")
        application()->sendMsg(actor, name, argument);
    else
        application()->sendMsg(actor, name);
}

void eGameNetWorld::setLocalPlayer(int player, bool host) {
    theMPGame.setNetIndex(player);
    theMPGame.setHost(host);
    // The player's number doubles as the view mode: 0 or more draws that entry alone and turns the
    // multiplayer statuses on, while -1 brings back the split screen and "isSP".
    theMPGame.setViewMode(player);
}

void eGameNetWorld::setUserLevelName(const char* name) {
    if (eApplication* app = application()) {
        // The eRef owns the boxed string, so it lives at least until sendMsg returns.
        eRef<eString2> text(new eString2(eString(name)));
        app->sendMsg(app, "setUserLevelName", text.get());
    }
}

void eGameNetWorld::restartLevel() {
    if (eApplication* app = application())
        app->launch();
}

void eGameNetWorld::textOutput(const char* text) {
    std::printf("%s\n", text);
    // Flushed at once, as output to a pipe or file would otherwise wait in the buffer.
    std::fflush(stdout);
}

namespace {

eObserver* observerOf(int player) {
    return player >= 0 && player < eMPGame::MAX_PLAYERS ? theMPGame.player(player).observer.get() : nullptr;
}

} // namespace

void eGameNetWorld::applyInput(int slot, int player, const eNetInput& input) {
    // The slot picks the pad and the player picks the observer; the two numbers need not be equal.
    applyPadNetState(slot, ePadNetState{input.buttons, input.analogX, input.analogY});
    const float* d = input.direction;
    // A direction that is not a number would spoil the view's matrices; the view stays as it was.
    if (eObserver* observer = observerOf(player);
        observer && std::isfinite(d[0]) && std::isfinite(d[1]) && std::isfinite(d[2]))
        observer->setViewDir(ePoint3(d[0], d[1], d[2]));
}

void eGameNetWorld::readInput(int player, eNetInput& input) {
    ePadNetState pad = readPadNetState();
    input.buttons = pad.buttons;
    input.analogX = pad.analogX;
    input.analogY = pad.analogY;
    // Without an observer the direction keeps what the caller put there.
    if (eObserver* observer = observerOf(player)) {
        const ePoint3& forward = observer->getForward();
        input.direction[0] = forward.x, input.direction[1] = forward.y, input.direction[2] = forward.z;
    }
}

Actor* eGameNetWorld::actorAt(int index) {
    return index >= 0 && index < theActors.count() ? theActors[index] : nullptr;
}

eBasePhysics* eGameNetWorld::movementOf(Actor& actor) {
    return activeMovementGadget(actor);
}

// An actor without an active movement gadget is not predicted and stays where it is.
void eGameNetWorld::predictHero(int index, const eNetInput& input, float step) {
    if (Actor* actor = actorAt(index))
        if (eBasePhysics* movement = movementOf(*actor))
            stepHeroWithInput(*movement, input, step);
}

void eGameNetWorld::placeActor(int index, const float* position) {
    if (Actor* actor = actorAt(index)) {
        // The local transform is read first so that scale and rotation survive; only the position
        // is replaced.
        eSRP srp = actor->getLocalSRP();
        srp.position = ePoint3(position[0], position[1], position[2]);
        actor->setSRP(srp);
    }
}

void installGameNetWorld() {
    // Created on the first call and kept until the program ends, so the registered pointer stays
    // valid.
    static eGameNetWorld world;
    setNetWorld(&world);
}

int eGameNetWorld::bodyCount() {
    return odeBodyCount(theOdeWorld());
}

void eGameNetWorld::captureBody(int index, eNetBodyRecord& record) {
    const dxBody* body = odeBodyAt(theOdeWorld(), index);
    // A missing body leaves the record as the caller passed it, unlike captureActor, which clears
    // its record first.
    if (!body)
        return;
    eOdeBodyState state = getOdeBodyState(body);
    std::copy_n(state.position, 3, record.position);
    std::copy_n(state.rotation, 4, record.orientation);
    std::copy_n(state.linearVelocity, 3, record.linearVelocity);
    std::copy_n(state.angularVelocity, 3, record.angularVelocity);
}

void eGameNetWorld::applyBody(int index, const eNetBodyRecord& record) {
    dxBody* body = odeBodyAt(theOdeWorld(), index);
    if (!body)
        return;
    // All four parts of the state are filled before it is handed over, in the order captureBody
    // stored them.
    eOdeBodyState state;
    std::copy_n(record.position, 3, state.position);
    std::copy_n(record.orientation, 4, state.rotation);
    std::copy_n(record.linearVelocity, 3, state.linearVelocity);
    std::copy_n(record.angularVelocity, 3, state.angularVelocity);
    setOdeBodyState(body, state);
}

void eGameNetWorld::syncBodies() {
    eOdeWorld& world = theOdeWorld();
    // Before the ODE world has been created there is nothing to synchronise.
    if (world.world())
        world.callWorldHooks();
}
