// The history's placement services: begin and end, the vertical traces, the ground carry, putting
// the actor down, start points, the teleport listeners and the landing sounds.
#include "engine/app/net_link.h"
#include "engine/material/material.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/navi_point.h"
#include "engine/scene/nodes/traces.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/scene/nodes/zone.h"
#include "engine/world/al_box.h"
#include "gadgets/hero/history.h"
#include "gadgets/hero/history_link.h"
#include "lang/boxes.h"
#include "lang/msg.h"
#include "lang/random.h"
#include "platform/debug_keys.h"
#include "platform/log.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/replicator.h"
#include "script/runtime/actor/state.h"
#include "sound/sample_cache.h"
#include "sound/snd_emiter.h"
#include "sound/sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The position in this list is the landing index: loadLandingSounds() fills landingSounds by it,
// playLandingSound() takes it, and a net game sends it to the other machines. Reordering the names
// changes what a received index plays.
constexpr const char* LANDING_SOUND_PROPERTIES[3] = {"landingSound0", "landingSound1",
                                                     "intoWaterFallingSound"};
// Radians to the 16-bit angle units of a turn.
constexpr float ANGLE16_PER_RADIAN = 10430.378f;
// The call code under which playLandingSoundBySpeed() sends a landing and by which
// replicatedCall() recognises it, so sender and receiver must agree on it.
constexpr int REPLICATED_LANDING = 1;

// Histories between begin() and end(), in the order they began. The pointers are not owned; end()
// takes its own out.
std::vector<eHistory*> begunHistories;

bool isNetGame() {
    return mpGame().netIndex() >= 0;
}

bool isNetClient() {
    return isNetGame() && !mpGame().isHost();
}

// A transform is its own frame; another kind of node moves with the transform above it. Null in
// gives null out, which carryWithGround() takes as no platform to follow.
eTransform* frameOf(eNode* node) {
    if (!node)
        return nullptr;
    if (node->isKindOf(&eTransform::typeInfo))
        return static_cast<eTransform*>(node);
    return node->getParentTransform();
}

// The heading about Z the platform's rotation gives the vector (1, 1, 1), as a rotation.
eQuat headingOf(const eQuat& rotation) {
    // Without rotation the vector stays (1, 1, 1), so the angle is atan2(1, 1) = 0.7854 radians,
    // or 8192 of the 65536 units in a turn. That constant eighth of a turn is in both headings
    // carryWithGround() compares and cancels out there. The turned z is ignored.
    ePoint3 turned = rotation.rotate(ePoint3(1.0f, 1.0f, 1.0f));
    float angle = std::atan2(turned.x, turned.y);
    return eQuat::fromAxisAngle16(ePoint3(0.0f, 0.0f, 1.0f), std::int32_t(angle * ANGLE16_PER_RADIAN));
}

// The result can point into the string's own buffer, so it must be used while the string is alive.
const char* nameOrNull(const eString& name) {
    return name.isEmpty() ? "null" : name.c_str();
}

} // namespace

Actor* eHistory::begin(Actor* actor, State* state) {
    Actor* result = Gadget::begin(actor, state);
    actor->addListener(this, historySetPosListener, "setPos", &eTransform::typeInfo);
    actor->addListener(this, historyJumpToNaviPointListener, "jumpToNaviPoint", &eTransform::typeInfo);

    groundMaterial = nullptr;
    waterTop = nullptr;
    // An empty name means that no water point is wanted and waterTop stays null; a name that is
    // set but not found is an error.
    if (!waterPointName.isEmpty()) {
        waterTop = findNode(actor, waterPointName);
        if (!waterTop)
            errorf(" no water top xform named: '%s'", waterPointName.c_str());
    }
    // The first emitter among the direct children is taken. This must come before
    // loadLandingSounds(), which leaves the sound names empty when there is no emitter.
    soundEmitter = nullptr;
    for (int i = 0; i < actor->childCount() && !soundEmitter; ++i)
        if (eNode* child = actor->child(i); child && child->isKindOf(&eSndEmiter::typeInfo))
            soundEmitter = static_cast<eSndEmiter*>(child);
    loadLandingSounds(state);

    // Starts at twice the limit, so with a positive maxSlopeTime the timer begins already past it:
    // a limit of 0.5 gives 1.0.
    slopeTimer = 2.0f * maxSlopeTime;
    parentVelocity = ePoint3(0.0f, 0.0f, 0.0f);

    eALBox* box = actor->getALBox();
    if (!box)
        errorf("Need eALBox. use 'prop misc.radius = 300'");
    // The box joins the lists so that the actor takes part in "touch" detection.
    box->enter();

    naviJumpPoint = nullptr;
    naviJumpSender = nullptr;
    gadgetIndex = Actor::indexOfGadget(actor, this);
    registerWithNet();
    // Counts this history as a user of the shared edge table; the first user fills it. Each
    // begin() needs its matching end(), or the count never gets back to zero and the table
    // outlives its scene.
    acquireEdgeTable(eScene::current());
    begunHistories.push_back(this);
    return result;
}

const std::vector<eHistory*>& eHistory::begun() noexcept {
    return begunHistories;
}

void eHistory::end(Actor* actor, State* state) {
    // The slot is cleared while the player index is still known. An actor that was no player's
    // hero has -1 here and never entered a slot.
    if (_playerIndex >= 0)
        heroWorldLink().setPlayerReplica(_playerIndex, nullptr);
    _playerIndex = -1;
    std::erase(begunHistories, this);
    releaseEdgeTable();
    Gadget::end(actor, state);
}

void eHistory::registerWithNet() {
    Actor* actor = owner();
    _playerIndex = heroWorldLink().playerIdxByHero(actor);
    if (_playerIndex < 0)
        return;
    // From here the net layer holds a pointer to this history, until end() clears the slot.
    heroWorldLink().setPlayerReplica(_playerIndex, this);
    // The pad's state travels inside this record.
    for (int i = 0; i < actor->gadgetCount(); ++i) {
        // Clients are added in gadget order, and writeReplica() appends their records in the order
        // they were added. Both machines therefore need the pad gadgets of this actor in the same
        // order.
        Gadget* gadget = actor->gadget(i);
        if (!gadget || std::strcmp(gadget->getTypeInfo()->name(), "ePadGadget") != 0)
            continue;
        if (auto* client = dynamic_cast<eReplicationClient*>(gadget))
            addReplicaClient(client);
    }
}

// Looks for ground below and a ceiling above in one trace. A kind of -1 means that nothing was hit
// on that side; callers must test it before they use the point or the normal.
eHistory::TraceResult eHistory::traceGroundAndCeiling(const ePoint3& position, eNode* ignored) {
    eHeroVerticalTrace trace;
    // While dirty is set the limits are wide, so that ground far from the position is still found;
    // otherwise 2500 down and 600 up bound the search.
    if (dirty)
        trace.setSegment(position, -60000.0f, 60000.0f, ceilingHeight);
    else
        trace.setSegment(position, -2500.0f, 600.0f, ceilingHeight);
    trace.setCollisionKind(32);
    trace.skipWater = skipWater;
    trace.ignoredNode = ignored;
    trace.findAll = true;
    // The colliders to test come from the actor's box, so the box has to be around the traced
    // position beforehand. putOnTracePoint() and notice() move it for that reason. Without a box
    // no collider is tested.
    if (Actor* actor = owner(); actor && actor->getALBox())
        trace.iterateColliders(actor->getALBox());
    TraceResult result;
    result.ceilKind = trace.upperKind;
    result.ceilPoint = trace.upperPoint;
    result.ceilNormal = trace.upperNormal;
    result.groundKind = trace.lowerKind;
    result.groundPoint = trace.lowerPoint;
    result.groundNormal = trace.lowerNormal;
    result.groundMesh = trace.lowerNode;
    // A triangle number means something only together with its mesh, so it is -1 when the ground
    // has none.
    result.groundTri = trace.lowerNode ? trace.lowerTri : -1;
    return result;
}

eHistory::UpDown eHistory::traceUpDown(const ePoint3& position) {
    eVerticalTrace trace;
    trace.setSegment(position, -150.0f, 1128.0f, ceilingHeight);
    trace.findAll = true;
    if (Actor* actor = owner(); actor && actor->getALBox())
        trace.iterateColliders(actor->getALBox());
    UpDown result;
    result.upperKind = trace.upperKind;
    // A side without a hit reports the start position, so the point can be used in either case;
    // only the kind of -1 tells that nothing was there.
    result.upperPoint = trace.upperKind == -1 ? position : trace.upperPoint;
    result.lowerKind = trace.lowerKind;
    result.lowerPoint = trace.lowerKind == -1 ? position : trace.lowerPoint;
    return result;
}

void eHistory::carryWithGround(eSRP& srp) {
    if (eTransform* frame = frameOf(groundNode)) {
        const eSRP& now = frame->getWorldSRP();
        const eSRP& previous = frame->getPrevWorldSRP();
        // The offset is the actor's place as seen from the platform's previous transform. Set on
        // the present one, it follows both shift and turn: with a platform going from (0, 0, 0) to
        // (10, 0, 0) unturned, an actor at (3, 0, 0) keeps its offset of 3 and ends at (13, 0, 0).
        // The full rotation is used here, so a tilting platform also moves the position.
        ePoint3 offset = previous.rotation.inverse().rotate(srp.position - previous.position);
        srp.position = now.position + now.rotation.rotate(offset);
        // Only the turn about the vertical carries over to the hero.
        eQuat turn = eQuat::mulConjugate(headingOf(now.rotation), headingOf(previous.rotation));
        srp.rotation = srp.rotation * turn;
        // The product is built on the last result again and again, and rounding would slowly pull
        // the quaternion away from unit length.
        srp.rotation.normalize();
    }
    if (groundNode != groundNodePrev && isDebugKeyToggled('L')) {
        eString material;
        if (groundNode && groundNode->isKindOf(&eGeometry::typeInfo))
            if (eMaterial* m = static_cast<eGeometry*>(groundNode)->getMaterial())
                material = m->name;
        eLogf("stand on : %s %s\n", groundNode ? nameOrNull(groundNode->getName()) : "null",
              nameOrNull(material));
    }
    // Messages go out only when the actor underfoot changes. Going from one to another, the old
    // one hears of the leaving before the new one hears of the arrival, both with the hero's
    // vertical speed. A null on either side just drops that message.
    if (groundActor != groundActorPrev) {
        Actor* actor = owner();
        float vertical = actor ? actor->motionVector.z : 0.0f;
        if (groundActorPrev)
            sendMsg(groundActorPrev, "merek_stepped_out", vertical);
        if (groundActor)
            sendMsg(groundActor, "merek_stepped_onto", vertical);
    }
}

void eHistory::unlinkFromParent() {
    if (groundActorPrev) {
        Actor* actor = owner();
        sendMsg(groundActorPrev, "merek_stepped_out", actor ? actor->motionVector.z : 0.0f);
    }
    // Present and previous are cleared together. If the previous actor stayed, the next
    // carryWithGround() would see a change and send it a second "merek_stepped_out".
    groundNode = groundNodePrev = nullptr;
    groundActor = groundActorPrev = nullptr;
}

void eHistory::putOnTracePoint() {
    Actor* actor = owner();
    if (!putOnTracePointEnabled || !actor)
        return;
    ePoint3 position = actor->getLocalSRP().position;
    if (eALBox* box = actor->getALBox()) {
        eBox3 bounds = box->getBox();
        ePoint3 centre = (bounds.minimum + bounds.maximum) * 0.5f;
        // The trace takes its colliders from the box, so a box whose centre is more than one unit
        // away is brought to the actor first. Otherwise the search would run among the colliders
        // of the old place.
        if ((centre - position).length() > 1.0f)
            box->setCenter(position);
    }
    TraceResult trace = traceGroundAndCeiling(position, nullptr);
    if (trace.groundKind == -1) {
        eLogf("putOnTracePoint: no ground under '%s' at (%g, %g, %g); it stays where it is.\n",
              actor->getFullName().c_str(), double(position.x), double(position.y), double(position.z));
        // Leaving here keeps the motion vector as well as the position, so a failed search changes
        // nothing but the box.
        return;
    }
    // Speed gathered before the placement must not go on acting at the new place.
    actor->motionVector = ePoint3(0.0f, 0.0f, 0.0f);
    eSRP local = actor->getLocalSRP();
    local.position = trace.groundPoint;
    actor->setSRP(local);
    eSRP world = actor->getWorldSRP();
    world.position = trace.groundPoint;
    actor->setWorldSRP(world);
}

// Puts the actor back at its initial transform, on the ground there if that is near enough. Unlike
// putOnTracePoint(), it writes a position even when no ground is found.
void eHistory::notice() {
    Actor* actor = owner();
    if (!putOnTracePointEnabled || !actor)
        return;
    eSRP reset = actor->getInitialSRP();
    ePoint3 position = reset.position;
    if (eALBox* box = actor->getALBox())
        box->setCenter(position);
    TraceResult trace = traceGroundAndCeiling(position, nullptr);
    // Ground counts only within 512 units of the reset height. With a reset z of 100, ground at 40
    // is taken, while ground at -500 is 600 away and the actor keeps the reset position, without a
    // log line.
    if (trace.groundKind != -1 && std::fabs(trace.groundPoint.z - reset.position.z) < 512.0f)
        position = trace.groundPoint;
    else if (trace.groundKind == -1)
        eLogf("notice: no ground under '%s'; it stays at its reset place.\n", actor->getFullName().c_str());
    // Starts from the present local transform, so whatever it holds besides position and rotation
    // is kept.
    eSRP local = actor->getLocalSRP();
    local.position = position;
    local.rotation = reset.rotation;
    actor->setSRP(local);
}

void eHistory::moveToStartPoint() {
    Actor* actor = owner();
    if (!actor)
        return;
    int player = heroWorldLink().playerIdxByHero(actor);
    char name[32];
    // Start points are numbered from one with two digits: player 0 looks for "zub01" and player 11
    // for "zub12". An actor that is no player's hero has index -1 and looks for "zub00".
    std::snprintf(name, sizeof name, "zub%02i", player + 1);
    eNode* point = heroWorldLink().findStartPoint(eString(name));
    if (!point)
        errorf("startPoint '%s' not found.", name);
    eLogf("startPoint: %s - %s\n", name, actor->getFullName().c_str());
    // A start point that is not a transform has no place of its own, so the identity transform
    // stands in for it.
    eSRP world = point->isKindOf(&eTransform::typeInfo) ? static_cast<eTransform*>(point)->getWorldSRP()
                                                        : eSRP::identity();
    eSRP local = actor->getLocalSRP();
    local.position = world.position;
    local.rotation = world.rotation;
    actor->setSRP(local);
    actor->setWorldSRP(local);
}

void eHistory::setPos(eTransform* node) {
    Actor* actor = owner();
    if (!node || !actor)
        return;
    eSRP local = actor->getLocalSRP();
    local.position = node->getWorldSRP().position;
    local.rotation = node->getWorldSRP().rotation;
    actor->setSRP(local);
    // The node's place is set first because the trace starts from the actor's position. With
    // putOnTracePointEnabled off the actor stays exactly at the node. The standby message comes
    // last, when the actor is already where it will stand.
    putOnTracePoint();
    sendMsg(actor, "forceStandbyState");
}

int historySetPosListener(eObject* gadget, eMsg* msg) {
    auto* history = static_cast<eHistory*>(gadget);
    eRefCounter* object = msg->isKindOf(&eRefMsg::typeInfo) ? static_cast<eRefMsg*>(msg)->object() : nullptr;
    if (object && object->isKindOf(&eTransform::typeInfo))
        history->setPos(static_cast<eTransform*>(object));
    return 1;
}

int historyJumpToNaviPointListener(eObject* gadget, eMsg* msg) {
    auto* history = static_cast<eHistory*>(gadget);
    // A zone's message reaches the listener as a reference message without an object.
    eRefCounter* object = msg->isKindOf(&eRefMsg::typeInfo) ? static_cast<eRefMsg*>(msg)->object() : nullptr;
    if (object) {
        // The target is only noted here; the listener does not move the actor itself. An object
        // that is not a node leaves the target null, and the log shows that.
        history->naviJumpPoint = object->isKindOf(&eNode::typeInfo) ? static_cast<eNode*>(object) : nullptr;
        history->naviJumpSender = msg->sender();
        eLogf("jumpToNaviPoint: %s\n",
              history->naviJumpPoint ? history->naviJumpPoint->getFullName().c_str() : "<null>");
        return -1;
    }
    eObject* sender = msg->sender();
    if (!sender || !sender->isKindOf(&eBoxZone::typeInfo))
        history->errorf("jumpToNaviPoint: sender not a 'eBoxZone' (got '%s').\n",
                        sender ? sender->getTypeInfo()->name() : "null");
    auto* zone = static_cast<eBoxZone*>(sender);
    // A zone names no target, so the point is looked up from the zone itself. The search is
    // limited to eNaviPoint, which is what allows the cast to eTransform below.
    eNode* point = findNode(zone, &eNaviPoint::typeInfo);
    if (!point)
        history->errorf("jumpToNaviPoint: eNaviPoint not found bellow eBoxZone '%s'.",
                        zone->getFullName().c_str());
    history->naviJumpPoint = point;
    // The sender is kept only for a message that brought its own target; a jump from a zone clears
    // the one left by an earlier message.
    history->naviJumpSender = nullptr;
    const ePoint3& at = static_cast<eTransform*>(point)->getWorldSRP().position;
    eLogf("jumpToNaviPoint: %s at (%g, %g, %g)\n", point->getFullName().c_str(), double(at.x), double(at.y),
          double(at.z));
    return -1;
}

eSndEmiter* eHistory::landingEmitter() const {
    return soundEmitter;
}

void eHistory::loadLandingSounds(State* state) {
    eSndEmiter* emitter = landingEmitter();
    for (int i = 0; i < 3; ++i) {
        // Cleared before the checks, so no name from an earlier state survives when there is no
        // emitter or no state.
        landingSounds[i] = eString();
        if (!emitter || !state)
            continue;
        landingSounds[i] = state->getGadgetProperty(owner(), this, LANDING_SOUND_PROPERTIES[i], eString(""));
        if (!landingSounds[i].isEmpty())
            loadSample(landingSounds[i].c_str());
    }
}

float eHistory::landingVolume(float verticalSpeed) noexcept {
    // Falling speed is negative: 0 or any upward speed gives 0.3, -17.5 gives 0.3 + 0.7 * 0.5 =
    // 0.65, and -35 or faster gives the full 1.0.
    return 0.3f + 0.7f * std::clamp(verticalSpeed / -35.0f, 0.0f, 1.0f);
}

void eHistory::playLandingSound(int index, float volume) {
    eSndEmiter* emitter = landingEmitter();
    Actor* actor = owner();
    // The index may come from another machine through replicatedCall(), so it is checked here
    // before it reaches the arrays.
    if (!emitter || !actor || index < 0 || index > 2)
        return;
    // Places the emitter by its local transform on the actor's present world transform, so that
    // the sound starts where the actor is now.
    emitter->setWorldSRP(emitter->getLocalSRP() * actor->getWorldSRP());
    // The pitch is drawn on each machine and is not sent, so the same landing can sound slightly
    // different on each.
    float pitch = randomRange(0.9f, 1.1f);
    if (landingSounds[index].isEmpty())
        return;
    // The emitter plays it in the variant of the surface it was last told and owns the one-shot.
    emitter->play(loadSample(landingSounds[index].c_str()), volume, pitch, 0.0f, nullptr, nullptr);
    // Reached only when a sound was really started; an unset name returns above and is not
    // counted.
    Landing& landing = _landings[index];
    ++landing.count;
    landing.volume = volume;
    landing.pitch = pitch;
    eLogf("landingSound: %s volume %.2f pitch %.3f\n", landingSounds[index].c_str(), double(volume),
          double(pitch));
}

void eHistory::playLandingSoundBySpeed(int index) {
    Actor* actor = owner();
    // A client in a net game stays silent here and waits for the host's call in replicatedCall();
    // otherwise it would play the landing twice.
    if (!actor || isNetClient())
        return;
    float vertical = actor->motionVector.z;
    if (std::fabs(vertical) < 0.01f)
        return;
    float volume = landingVolume(vertical);
    playLandingSound(index, volume);
    if (isNetGame()) {
        // Index and volume share one float: the whole part is the index, the fraction half the
        // volume. Halving keeps a volume of 1.0 from spilling into the index: index 2 at full
        // volume is sent as 2.5, which replicatedCall() splits into 2 and 0.5 * 2 = 1.0.
        eRef<eFloat> parameter(new eFloat(float(index) + volume / 2.0f));
        replicator().recordSend(actor, this, REPLICATED_LANDING, parameter.get(), true);
    }
}

int eHistory::replicatedCall(int code, eRefCounter* value) {
    // A foreign code or a value that is no float is answered with -1 and plays nothing.
    if (code != REPLICATED_LANDING || !value || !value->isKindOf(&eFloat::typeInfo))
        return -1;
    float x = static_cast<eFloat*>(value)->getValue();
    float whole = std::floor(x);
    playLandingSound(int(whole), (x - whole) * 2.0f);
    return 1;
}
