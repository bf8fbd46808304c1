/*
 * Turns the surface state that movement code writes into messages to the owning actor, and
 * describes the gadget to the script system. Kinds and flags exist as a current value and a Prev
 * copy: emitSurfaceEvents compares the two, sends the differences and then makes the current
 * values the previous ones, while status answers from the Prev copies. update runs between those
 * passes; it measures the ground's velocity and resets some of the Prev values so that lasting
 * contacts are reported again. Movement must write its kinds and flags before the events pass,
 * which empties envState.
 */
#include "gadgets/hero/history.h"

#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/world/surface_material.h"
#include "lang/msg.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "sound/snd_emiter.h"
#include "sound/sound.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

int historyMeta(eObject* object, eMsg* msg);

} // namespace

E_TABLE_CLASS_RECORD(eHistory, Gadget, eCreate<eHistory>, historyMeta);

// Codes can carry flag bits: 0x30000009 (killWater) has both KIND_WATER and KIND_HURTS, 0x20000006
// (hurtGround) only KIND_HURTS. The names are the tails of script events and statuses, so renaming
// one breaks scripts that use it. noGround must stay last, since NO_GROUND_INDEX is taken from the
// end, and the row count must match SURFACE_KIND_COUNT, or the leftover rows would have null
// names.
const eHistory::SurfaceKind eHistory::SURFACE_KINDS[SURFACE_KIND_COUNT] = {
    {0, "normal"},
    {1, "ice"},
    {2, "climb"},
    {3, "ear"},
    {0x40000004, "swampFloor"},
    {0x40000005, "swampWall"},
    {0x20000006, "hurtGround"},
    {0x20000007, "hurtObject"},
    {0x40000008, "swampRamp"},
    {0x30000009, "killWater"},
    {0x1000000A, "giraffeWater"},
    {11, "iceJump"},
    {0x4000000C, "swampSlow"},
    {0x2000000D, "hurtLava"},
    {0x2000000E, "killObject"},
    {std::int32_t(0x80000000u), "destroyable"},
    {0x20000010, "hurtNoResponse"},
    {0x40000011, "swampSpeed"},
    {18, "precipice"},
    {0x20000013, "killLava"},
    {20, "marquise"},
    {21, "fat"},
    {22, "slim"},
    {23, "nmeshB"},
    {24, "nmeshC"},
    {25, "stairs"},
    {-1, "noGround"},
};

namespace {

constexpr int NO_GROUND_INDEX = eHistory::SURFACE_KIND_COUNT - 1;

// "ground_<kind>" and "ceil_<kind>" for every kind, built once: the script interface keeps the names.
struct KindNames {
    // The longest ground name, "ground_hurtNoResponse", takes 22 bytes with its terminator;
    // snprintf would cut a name that outgrew the 32.
    char ground[eHistory::SURFACE_KIND_COUNT][32];
    char ceiling[eHistory::SURFACE_KIND_COUNT][32];
    KindNames() {
        for (int i = 0; i < eHistory::SURFACE_KIND_COUNT; ++i) {
            std::snprintf(ground[i], sizeof ground[i], "ground_%s", eHistory::SURFACE_KINDS[i].name);
            std::snprintf(ceiling[i], sizeof ceiling[i], "ceil_%s", eHistory::SURFACE_KINDS[i].name);
        }
    }
};

const KindNames& kindNames() {
    static const KindNames names;
    return names;
}

bool isNoGround(std::int32_t kind) {
    return kind == eHistory::NO_GROUND || kind == eHistory::NO_GROUND_HELD;
}

// The kind whose status or message the name asks for ("ground_ice" with prefix "ground_"); -1 when
// the name is not of that form.
int kindIndexOf(const char* name, const char* prefix) {
    std::size_t length = std::strlen(prefix);
    if (std::strncmp(name, prefix, length) != 0)
        return -1;
    // Only the part after the prefix is compared: "ground_ice" skips 7 characters, matches "ice"
    // and returns 1. An unknown tail gives -1, just like a wrong prefix.
    for (int i = 0; i < eHistory::SURFACE_KIND_COUNT; ++i)
        if (std::strcmp(name + length, eHistory::SURFACE_KINDS[i].name) == 0)
            return i;
    return -1;
}

// The transform that carries a ground node: the node itself when it is one, else the nearest above.
eTransform* frameOf(eNode* node) {
    if (!node)
        return nullptr;
    if (node->isKindOf(&eTransform::typeInfo))
        return static_cast<eTransform*>(node);
    return node->getParentTransform();
}

float sceneStep() {
    eScene* scene = eScene::current();
    // Without a current scene the step counts as 1, so the decay and the slope timer in update
    // still advance.
    return scene ? scene->step : 1.0f;
}

// Does two jobs: for "enum" it lists the events, statuses, properties, methods and messages, and
// for other messages it handles those meant for a history. Whatever it does not answer itself goes
// on to Gadget's handler, which also adds its own entries to an enumeration.
int historyMeta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        const KindNames& names = kindNames();
        e->enumEvent(names.ground[NO_GROUND_INDEX], nullptr);
        for (int i = 0; i < NO_GROUND_INDEX; ++i)
            e->enumEvent(names.ground[i], nullptr);
        for (int i = 0; i < NO_GROUND_INDEX; ++i)
            e->enumEvent(names.ceiling[i], nullptr);
        for (const char* event : {"intoGiraffeWaterFall", "outofGiraffeWater", "intoKillingWaterFall",
                                  "intoWaterFall", "outofWaterFall", "intoPrecipiceFall", "wall_hurtLava",
                                  "wall_hurtObject", "wall_killObject", "forceStandbyState"})
            e->enumEvent(event, nullptr);
        for (int i = 0; i < NO_GROUND_INDEX; ++i)
            e->enumStatus(names.ground[i], nullptr);
        e->enumStatus(names.ground[NO_GROUND_INDEX], nullptr);
        for (int i = 0; i < NO_GROUND_INDEX; ++i)
            e->enumStatus(names.ceiling[i], nullptr);
        for (const char* status : {"isUnderKillWater", "isUnderGiraffeWater", "edge", "isLinked"})
            e->enumStatus(status, nullptr);
        // These three pass -1 where the other properties pass a member's offset, so the rows point
        // at no field.
        e->enumStringProp("landingSound0", -1, "");
        e->enumStringProp("landingSound1", -1, "");
        e->enumStringProp("intoWaterFallingSound", -1, "");
        e->enumStringProp("waterPointName", propertyOffset(&eHistory::waterPointName), "");
        // The defaults given from here on repeat the member initialisers in history.h; change both
        // together.
        e->enumIntProp("landingSoundID", propertyOffset(&eHistory::landingSoundID), -1);
        e->enumFloatProp("detectWaterStart", propertyOffset(&eHistory::detectWaterStart), 0.0f);
        e->enumFloatProp("detectWaterEnd", propertyOffset(&eHistory::detectWaterEnd), 110.0f);
        e->enumFloatProp("ceilingHeight", propertyOffset(&eHistory::ceilingHeight), 70.0f);
        e->enumFloatProp("actorHeight", propertyOffset(&eHistory::actorHeight), 100.0f);
        e->enumFloatProp("maxSlopeTime", propertyOffset(&eHistory::maxSlopeTime), 30.0f);
        e->enumFloatProp("safeAreaRadius", propertyOffset(&eHistory::safeAreaRadius), 1024.0f);
        e->enumFloatProp("lowerConeH", propertyOffset(&eHistory::lowerConeH), 25.0f);
        e->enumFloatProp("cyliderH", propertyOffset(&eHistory::cyliderH), 55.0f);
        e->enumFloatProp("upperConeH", propertyOffset(&eHistory::upperConeH), 20.0f);
        e->enumFloatProp("traceH", propertyOffset(&eHistory::traceH), 15.0f);
        e->enumFloatProp("shapeR", propertyOffset(&eHistory::shapeR), 30.0f);
        e->enumBoolProp("skipWater", propertyOffset(&eHistory::skipWater), true);
        e->enumBoolProp("skipHurtObject", propertyOffset(&eHistory::skipHurtObject), false);
        e->enumBoolProp("putOnTracePointEnabled", propertyOffset(&eHistory::putOnTracePointEnabled), true);
        e->enumBoolProp("isSwimming", propertyOffset(&eHistory::isSwimming), false);
        e->enumBoolProp("permuteActivePlayersOnly", propertyOffset(&eHistory::permuteActivePlayersOnly),
                        false);
        enumNativeMethod<eHistory>(e, "unlinkFromParent", &eHistory::unlinkFromParent, ST_VOID, {});
        enumNativeMethod<eHistory>(e, "setVelocity", &eHistory::scriptSetVelocity, ST_VOID, {ST_VEC3F});
        enumNativeMethod<eHistory>(e, "setYawVel", &eHistory::scriptSetYawVel, ST_VOID, {ST_FLOAT});
        e->enumMessage("disablePuttingOnTracePoint", nullptr);
        e->enumMessage("setPos", &eTransform::typeInfo);
        return Gadget::typeInfo.handler()(object, msg);
    }
    // The object may be null or of another class, so the cast needs this check first.
    if (object && object->isKindOf(&eHistory::typeInfo)) {
        auto* history = static_cast<eHistory*>(object);
        if (name == "disablePuttingOnTracePoint") {
            // restart does not turn this back on.
            history->putOnTracePointEnabled = false;
            return 1;
        }
        if (name == "setPos")
            return historySetPosListener(history, msg);
    }
    return Gadget::typeInfo.handler()(object, msg);
}

} // namespace

eHistory::eHistory() = default;
eHistory::~eHistory() = default;

void eHistory::scriptSetVelocity(ePoint3 velocity) {
    if (Actor* actor = owner())
        actor->motionVector = velocity;
}

void eHistory::sendToOwner(const char* name) {
    if (Actor* actor = owner())
        sendMsg(actor, name);
}

void eHistory::setGroundNode(eNode* node) {
    groundNode = node;
    groundActor = nullptr;
    // The walk starts at the node itself, so an Actor is its own ground actor. A null node, or one
    // with no Actor above it, leaves groundActor null.
    for (eNode* at = node; at; at = at->getParent()) {
        if (at->isKindOf(&Actor::typeInfo)) {
            groundActor = static_cast<Actor*>(at);
            break;
        }
    }
}

void eHistory::addReplicaClient(eReplicationClient* client) {
    // Adding the same client twice does nothing, even when the table is full, because this search
    // comes before the limit check.
    for (int i = 0; i < replicaClientCount; ++i)
        if (replicaClients[i] == client)
            return;
    if (replicaClientCount >= MAX_REPLICA_CLIENTS)
        errorf("more than %d replica clients on one actor ('%s').", MAX_REPLICA_CLIENTS,
               replicaClientName(client));
    replicaClients[replicaClientCount++] = client;
}

// Answers describe the last events pass, not the values movement is writing now. One exception
// follows from update: after it resets a hurting groundTypePrev to 0, "ground_normal" holds until
// the next pass.
bool eHistory::status(const eString& name, eObject* argument) {
    int ground = kindIndexOf(name.c_str(), "ground_");
    if (ground >= 0)
        return groundTypePrev == SURFACE_KINDS[ground].code;
    int ceiling = kindIndexOf(name.c_str(), "ceil_");
    if (ceiling >= 0)
        return ceilTypePrev == SURFACE_KINDS[ceiling].code;
    if (name == "isUnderKillWater")
        return (envStatePrev & ENV_KILL_WATER) != 0;
    if (name == "isUnderGiraffeWater")
        return (envStatePrev & ENV_GIRAFFE_WATER) != 0;
    if (name == "edge")
        return (envStatePrev & ENV_EDGE) != 0;
    if (name == "isLinked")
        return false;
    return Gadget::status(name, argument);
}

void eHistory::emitSurfaceEvents() {
    eSndEmiter* emitter = landingEmitter();
    // Negative kinds, which include both forms of no ground, leave the emitter's material as it
    // was. The material is set before the landing sounds below are played.
    if (emitter && groundType >= 0 && groundMaterial)
        emitter->setMaterialType(groundMaterial->step);

    // Plays only when the actor comes from no ground onto kind 0; landing on ice (kind 1), for
    // example, makes no sound here. A landingSoundID of -1 turns it off.
    if (groundType == 0 && isNoGround(groundTypePrev) && landingSoundID >= 0)
        playLandingSoundBySpeed(landingSoundID);

    const KindNames& names = kindNames();
    // A message goes out only on a change: from 0 to 1 sends "ground_ice", while staying on 1
    // sends nothing. NO_GROUND_HELD (-5) has no row, so going from 0 to -5 is silent.
    for (int i = 0; i < SURFACE_KIND_COUNT; ++i)
        if (groundType == SURFACE_KINDS[i].code && groundTypePrev != SURFACE_KINDS[i].code)
            sendToOwner(names.ground[i]);
    for (int i = 0; i < SURFACE_KIND_COUNT; ++i)
        if (ceilType == SURFACE_KINDS[i].code && ceilTypePrev != SURFACE_KINDS[i].code)
            sendToOwner(names.ceiling[i]);

    // Both sets are fixed before the flag messages go out, so a handler that changes the flags
    // does not alter this pass. With 4 before and 32 now, raised is 32 and dropped is 4:
    // "outofWaterFall" is sent, and the edge flag has no message.
    const std::uint32_t raised = envState & ~envStatePrev;
    const std::uint32_t dropped = envStatePrev & ~envState;
    if (raised & ENV_WALL_KILL_OBJECT)
        sendToOwner("wall_killObject");
    if (raised & ENV_WALL_HURT_LAVA)
        sendToOwner("wall_hurtLava");
    if (raised & ENV_WALL_HURT_OBJECT)
        sendToOwner("wall_hurtObject");
    if (raised & ENV_GIRAFFE_WATER)
        sendToOwner("intoGiraffeWaterFall");
    if (dropped & ENV_GIRAFFE_WATER)
        sendToOwner("outofGiraffeWater");
    if (raised & ENV_KILL_WATER)
        sendToOwner("intoKillingWaterFall");
    if (raised & ENV_PRECIPICE)
        sendToOwner("intoPrecipiceFall");
    if (raised & ENV_WATER) {
        if (!landingSounds[2].isEmpty())
            playLandingSoundBySpeed(2);
        sendToOwner("intoWaterFall");
    }
    if (dropped & ENV_WATER)
        sendToOwner("outofWaterFall");

    // Must come after all the comparisons above. envState starts again from zero, so a flag that
    // movement does not raise again counts as dropped in the next pass, whereas the ground and
    // ceiling kinds stay until they are overwritten.
    groundTypePrev = groundType;
    ceilTypePrev = ceilType;
    envStatePrev = envState;
    envState = 0;
}

void eHistory::update(eAnimate*) {
    const float step = sceneStep();
    if (eTransform* frame = frameOf(groundNode)) {
        ePoint3 moved = frame->getWorldSRP().position - frame->getPrevWorldSRP().position;
        // Displacement divided by the step: 6 units over a step of 2 gives 3. A zero step gives no
        // velocity instead of a division by zero.
        parentVelocity = step > 0.0f ? moved * (1.0f / step) : ePoint3(0.0f, 0.0f, 0.0f);
    } else {
        // Off any ground transform, the inherited velocity fades to about 37% over 50 units of
        // step. The exponential makes two steps of 1 equal one step of 2, so the fade does not
        // depend on the frame rate.
        parentVelocity = parentVelocity * std::exp(-0.02f * step);
    }

    // Clearing the previous bits makes a wall that is still touched count as newly raised, so its
    // message is repeated; clearing the current bits drops contacts from before this update.
    envStatePrev &= ~WALL_PULSES;
    envState &= ~WALL_PULSES;

    // A hurting surface is announced again in every events pass while the movement reports it.
    auto hurts = [](std::int32_t kind) {
        // No ground must be ruled out first: -1 and -5 are negative, so their KIND_HURTS bit is
        // set too.
        return !isNoGround(kind) && (std::uint32_t(kind) & KIND_HURTS) != 0;
    };
    auto wet = [](std::int32_t kind) { return (std::uint32_t(kind) & KIND_WATER) != 0; };
    // With the previous kind set to 0, standing on 0x20000006 looks like a change again and the
    // message is repeated. Hurting water is treated this way only with skipWater on; otherwise it
    // is announced once, on entry.
    if (hurts(groundTypePrev) && (!wet(groundTypePrev) || skipWater))
        groundTypePrev = 0;
    if (hurts(groundType)) {
        if (!wet(groundType))
            groundTypePrev = 0;
        else if (skipWater)
            groundType = 0;
    }

    // Counts down only from values up to maxSlopeTime; a larger value stays put. Once below zero
    // it is pinned at -1, so an expired timer does not drift further down.
    if (slopeTimer <= maxSlopeTime) {
        slopeTimer -= step;
        if (slopeTimer < 0.0f)
            slopeTimer = -1.0f;
    }
}

void eHistory::restart() {
    parentVelocity = ePoint3(0.0f, 0.0f, 0.0f);
    stuck = false;
    stepBlocked = false;
    envState = envStatePrev = 0;
    // These pointers are not counted, so they are cleared here rather than carried over from
    // before the restart.
    groundNode = groundNodePrev = nullptr;
    groundActor = groundActorPrev = nullptr;
    yawRate = pitchRate = rollRate = 0.0f;
    dirty = false;
    shapeHeight = 0.0f;
    // Current and previous are equal, so the next events pass sends no ground message unless
    // movement reports something other than normal ground.
    groundType = groundTypePrev = 0;
    naviJumpPoint = nullptr;
    naviJumpSender = nullptr;
    if (Actor* actor = owner()) {
        actor->motionVector = ePoint3(0.0f, 0.0f, 0.0f);
        // Records where the actor stands now, so it must already be in its restart place; without
        // an owner the earlier values remain.
        savedPos = actor->getWorldSRP().position;
        savedRot = actor->getWorldSRP().rotation;
    }
    for (SoundChannel& channel : soundChannels)
        channel = SoundChannel();
}
