/*
 * Flies the hero from a springboard to the launcher's target and otherwise leaves movement to
 * eJumpPhysics. startFlyUp takes the trunk holder's current launcher and startFlight fixes the
 * start, direction, distance and duration. Each frame computeMotion then picks flight or jump and
 * notes the choice in _flightFrame, moveAndCollide follows that choice, and afterMove reports the
 * arrival. A flight is on while master is set and reachedEnd is false; both must be tested, since
 * begin leaves reachedEnd false with no master. A network client starts no flight itself:
 * readReplica sets the same fields from the record writeReplica made.
 */
#include "gadgets/hero/spring_physics.h"

#include "engine/app/net_link.h"
#include "engine/scene/core/scene.h"
#include "gadgets/hero/history.h"
#include "gadgets/hero/pad_gadget.h"
#include "gadgets/hero/spring_trunk.h"
#include "lang/math/geometry.h"
#include "lang/registration.h"
#include "platform/log.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/state.h"
#include "script/vocabulary/enum_msg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

using S = eSpringPhysics2;

constexpr const char* DEFAULT_ALIGN_BONE = "root-move";
// Stick steering of a flight: the push and the deflection it needs.
constexpr float FLIGHT_PUSH = 2.0f;
constexpr float FLIGHT_STICK_DEADZONE = 0.3f;

// A negative net index counts as no client, so a game without a network session runs the flight
// logic itself, just as the host does.
bool isNetClient() {
    return mpGame().netIndex() >= 0 && !mpGame().isHost();
}

float horizontalLength(const ePoint3& v) {
    return std::hypot(v.x, v.y);
}

// The zero fallback matches the one in eSpringTrunk2::targetPoint, so both measure from the same
// point when the trunk has no owner.
ePoint3 launcherPosition(const eSpringTrunk2& trunk) {
    return trunk.owner() ? trunk.owner()->getWorldSRP().position : ePoint3(0.0f, 0.0f, 0.0f);
}

// Takes 12 bytes, x, y and z at 4 bytes each; the AT_ offsets below count on that size.
void putPoint(std::uint8_t* at, const ePoint3& p) {
    putReplicaFloat(at, p.x);
    putReplicaFloat(at + 4, p.y);
    putReplicaFloat(at + 8, p.z);
}

ePoint3 getPoint(const std::uint8_t* at) {
    return ePoint3(getReplicaFloat(at), getReplicaFloat(at + 4), getReplicaFloat(at + 8));
}

// Low byte first, as writeReplica stores it: the bytes 0x34, 0x12 give 0x1234.
std::uint16_t getU16(const std::uint8_t* at) {
    return std::uint16_t(at[0] | (at[1] << 8));
}

// The actor at index in theActors, null for NO_MASTER or an index past the list.
Actor* actorAt(std::uint16_t index) {
    return index < theActors.count() ? theActors[index] : nullptr;
}

// A null actor gives null, so readReplica can pass on the result of actorAt unchecked.
eSpringTrunk2* trunkOf(Actor* actor) {
    return actor ? static_cast<eSpringTrunk2*>(actor->findGadget(&eSpringTrunk2::typeInfo)) : nullptr;
}

// Offsets of the flight's fields in the record.
constexpr int AT_FLY_TIME = 3;
constexpr int AT_FAKE_POS = 7;
constexpr int AT_START_POINT = 19;
constexpr int AT_INI_DIRECTION = 31;
constexpr int AT_DEMAND_DIRECTION = 43;
constexpr int AT_DISTANCE = 55;
constexpr int AT_TOTAL_TIME = 59;
// The three leading bytes are the master's index and the arrival flag. Then come a float at 3,
// four points of 12 bytes at 7, 19, 31 and 43, and floats at 55 and 59, which end at 63. A field
// added or resized moves all those behind it, and both peers must use the same layout.
static_assert(AT_TOTAL_TIME + 4 == eSpringPhysics2::REPLICA_FLYING_SIZE);

} // namespace

E_TABLE_CLASS_RECORD(eExactRotCtrl, eCtrl<eQuat>, eCreate<eExactRotCtrl>, noMsgHandler);
E_TABLE_CLASS_RECORD(eSpringPhysics2, eJumpPhysics, eCreate<eSpringPhysics2>, eSpringPhysics2::meta);

// Messages handled here answer 1. Everything else, "enum" included, goes on to eJumpPhysics::meta,
// so the base can add its own entries to the enumeration.
int eSpringPhysics2::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumEvent("reachedEnd", nullptr);
        e->enumMessage("endAligning", nullptr);
        e->enumMessage("startFlyUp", nullptr);
        e->enumMessage("startFlyDown", nullptr);
        e->enumMessage("extendMasterRange", nullptr);
        e->enumStatus("hasVerticalSpringTrajectory", nullptr);
        // No member offset is given (-1); begin reads the property by name instead and falls back
        // to the same default.
        e->enumStringProp("alignBoneName", -1, DEFAULT_ALIGN_BONE);
    } else if (object) {
        auto* self = static_cast<S*>(object);
        if (name == "endAligning") {
            self->aligning = false;
            return 1;
        }
        if (name == "startFlyUp") {
            self->startFlyUp();
            return 1;
        }
        if (name == "startFlyDown") {
            self->startFlyDown();
            return 1;
        }
        if (name == "extendMasterRange") {
            self->extendMasterRange();
            return 1;
        }
    }
    return eJumpPhysics::meta(object, msg);
}

Actor* eSpringPhysics2::begin(Actor* owner, State* state) {
    Actor* result = eJumpPhysics::begin(owner, state);
    alignCtrl = new eExactRotCtrl();
    master = nullptr;
    reachedEnd = false;
    aligning = false;
    savedBoneCtrl = alignBone = nullptr;
    alignBoneName = state
                        ? state->getGadgetProperty(owner, this, "alignBoneName", eString(DEFAULT_ALIGN_BONE))
                        : eString(DEFAULT_ALIGN_BONE);
    // A holder given through setTrunkHolder before begin is kept; the states are searched just
    // when there is none.
    if (!trunkHolder)
        trunkHolder = static_cast<eSpringTrunkHolder*>(findGadget(state, &eSpringTrunkHolder::typeInfo));
    if (!trunkHolder)
        errorf("eSpringTrunkHolder gadget is needed to use eSpringPhysics2");
    demandDirection = iniDirection = fakePos = ePoint3(0.0f, 0.0f, 0.0f);
    distanceToDest = -1.0f;
    restRotation = eQuat::identity();
    history()->addReplicaClient(this);
    return result;
}

// Unlike begin, this sets reachedEnd to true, so onStateEnter does not raise aligning until a new
// flight starts. The launcher's rangeExtended is left alone here; the launcher clears it in its
// own restart.
void eSpringPhysics2::restart() {
    eJumpPhysics::restart();
    master = nullptr;
    // No bone controller is ever installed, so there is nothing to put back.
    aligning = false;
    flyDownMode = 0;
    verticalTrajectory = false;
    flyDownTime = 0.0f;
    reachedEnd = true;
}

bool eSpringPhysics2::status(const eString& name, eObject* argument) {
    if (name == "hasVerticalSpringTrajectory")
        return verticalTrajectory;
    return eJumpPhysics::status(name, argument);
}

// Entering a state before the arrival raises the flag; "endAligning", begin or restart lowers it.
void eSpringPhysics2::onStateEnter(State* entered) {
    eJumpPhysics::onStateEnter(entered);
    if (!reachedEnd && !aligning)
        aligning = true;
}

void eSpringPhysics2::applyXformOp(eMatrix4& matrix) {
    // The flight turns the whole hero; no bone is aligned.
    if (nextOp)
        nextOp->applyXformOp(matrix);
}

// Does nothing on a network client, whose flight comes through readReplica, or when no launcher
// has been taken since the holder's restart.
void eSpringPhysics2::startFlyUp() {
    if (isNetClient() || !trunkHolder || !trunkHolder->currentTrunk)
        return;
    startFlight(trunkHolder->currentTrunk);
}

// Dropping master makes computeMotion fall back to the jump, even in mid-flight. The launcher's
// speed must be copied and its range reset before the pointer is cleared.
void eSpringPhysics2::startFlyDown() {
    if (master) {
        flyDownSpeed = master->initialVelocity;
        master->rangeExtended = false;
        master = nullptr;
    }
    flyDownMode = 3;
    flyDownTime = eScene::current() ? eScene::current()->time : 0.0f;
}

// Works in mid-flight: flightMotion asks for targetPoint each frame, so the path bends to the new
// target while distanceToDest and iniDirection keep their values from the start.
void eSpringPhysics2::extendMasterRange() {
    if (master)
        master->rangeExtended = true;
}

void eSpringPhysics2::startFlight(eSpringTrunk2* m) {
    master = m;
    reachedEnd = false;
    startPoint = owner()->getWorldSRP().position;
    const ePoint3 T = m->targetPoint();
    // Two directions are kept: demandDirection runs from launcher to target and sets the facing
    // and the end velocity, while iniDirection runs from the hero to the target and drives
    // fakePos.
    demandDirection = (T - launcherPosition(*m)).normalized();
    const ePoint3 toTarget = T - startPoint;
    distanceToDest = toTarget.length();
    iniDirection = toTarget.normalized();
    fakePos = startPoint;
    // The speed changes evenly from initialVelocity to endVelocity, so the time is the distance
    // over their mean. With 100 and 0.9, a distance of 504.5 takes 1009 / 100.9 = 10 frames. The
    // two speeds must not add up to 0.
    totalFlyTime = 2.0f * distanceToDest / (m->initialVelocity + m->endVelocity);
    flyTime = 0.0f;
    // Steep means a height difference above ten times the horizontal distance: 200 up and 15
    // across is vertical (200 > 150), 200 up and 25 across is not. A vertical flight lets the
    // stick move the hero sideways.
    verticalTrajectory = std::fabs(toTarget.z) > 10.0f * horizontalLength(toTarget);
}

// The choice is stored before flightMotion runs, because that may set reachedEnd; moveAndCollide
// would otherwise treat the arrival frame as a jump and collide.
ePoint3 eSpringPhysics2::computeMotion() {
    // The arrival frame is still part of the flight.
    _flightFrame = !reachedEnd && master;
    if (!_flightFrame)
        return eJumpPhysics::computeMotion();
    return flightMotion();
}

// Adds the stick's push to the actor's velocity. This shows in vertical flights, where
// flightMotion takes x and y from that velocity; in the others the velocity is overwritten from
// the path.
void eSpringPhysics2::steerFlight() {
    ePadGadget& stick = *pad();
    if (!stick.isStickActive())
        return;
    float deflection = stick.stickMagnitude();
    ePoint3 push = stick.stickHeading().rotate(ePoint3(0.0f, -FLIGHT_PUSH, 0.0f));
    // With useAnalog, half deflection gives a push of 1 instead of 2. At 0.3 or below nothing is
    // added in either mode.
    if (useAnalog)
        push = push * deflection;
    if (deflection > FLIGHT_STICK_DEADZONE) {
        actorVelocity().x += push.x * dt;
        actorVelocity().y += push.y * dt;
    }
}

// Advances fakePos, a helper point whose distance from startPoint measures the progress, and
// derives the hero's real position from it. Returns the motion from the position before the frame.
ePoint3 eSpringPhysics2::flightMotion() {
    const ePoint3 P = srpBefore.position;
    steerFlight();
    // A dt of 5 advances the flight by 3 frames; flyTime grows by the same cut step, so speed and
    // position stay in line.
    dt = std::clamp(dt, 0.0f, MAX_STEP);
    const float step = dt;
    ePoint3& v = actorVelocity();
    const eSpringTrunk2& m = *master;
    const ePoint3 T = m.targetPoint();
    const ePoint3 L = launcherPosition(m);

    float speed = m.initialVelocity + (m.endVelocity - m.initialVelocity) * flyTime / totalFlyTime;
    if (verticalTrajectory) {
        fakePos.z += iniDirection.z * speed * step;
        fakePos.x += v.x * step;
        fakePos.y += v.y * step;
    } else {
        fakePos = fakePos + iniDirection * (speed * step);
    }
    // Progress is 0 at the start and 1 at the original distance. The test below is written as a
    // negation so that a NaN from 0 / 0 also counts as arrival.
    float r = (startPoint - fakePos).length() / distanceToDest;
    ePoint3 next;
    if (!(r <= 1.0f)) {
        // Past the target, or a flight of no length.
        reachedEnd = true;
        // A vertical flight ends at fakePos, which keeps the sideways steering; the others snap to
        // the target exactly.
        next = verticalTrajectory ? fakePos : T;
        v = demandDirection * m.endVelocity;
    } else {
        float e = easeInOut(r, 0.5f, 0.5f);
        // A runs from the hero's start to the target, B from the launcher to the target. Blending
        // by e begins on A and shifts to B, so the hero joins the launcher's line without a jump
        // at the start.
        ePoint3 A = startPoint + (T - startPoint) * e;
        ePoint3 B = L + (T - L) * r;
        ePoint3 blend = A + (B - A) * e;
        next = verticalTrajectory ? ePoint3(fakePos.x, fakePos.y, blend.z) : blend;
        // The velocity follows from the distance really moved; a step of 0 leaves it as it was,
        // avoiding a division by zero.
        if (step > 0.0f)
            v = (next - P) / step;
    }
    ePoint3 back = -demandDirection;
    // A nearly upright launch direction has no usable heading, so the rotation is then left alone.
    if (horizontalLength(back) > 0.01f)
        srpNew.rotation = rotationAboutZ16(std::atan2(back.x, back.y));
    flyTime += step;
    srpNew.position = next;
    return next - P;
}

void eSpringPhysics2::moveAndCollide() {
    if (!_flightFrame) {
        eJumpPhysics::moveAndCollide();
        return;
    }
    // In flight the hero passes through everything, but touches and pick-ups still happen.
    _merek.setPosition(srpNew.position);
    // The query runs at the new position, which has to be set first.
    _merek.beginQuery();
    _merek.runQuery(owner()->getALBox());
    // No collision is resolved in flight, so the stuck flag and ground kind of an earlier frame
    // must not linger.
    history()->stuck = false;
    history()->setGroundKind(-1);
}

// master stays set after the arrival, so the message is repeated after each move until
// startFlyDown, restart or a new flight ends that condition.
void eSpringPhysics2::afterMove() {
    eJumpPhysics::afterMove();
    if (master && reachedEnd)
        sendMsg(owner(), "reachedEnd");
}

// The launcher travels as its owner's index in theActors, so both machines must hold the actors in
// the same order. An index that does not fit below NO_MASTER is sent as NO_MASTER. After arrival
// the 3 leading bytes suffice.
int eSpringPhysics2::writeReplica(std::uint8_t* buffer) {
    int found = master && master->owner() ? theActors.find(master->owner()) : -1;
    std::uint16_t index = found >= 0 && found < NO_MASTER ? std::uint16_t(found) : NO_MASTER;
    buffer[0] = std::uint8_t(index & 0xFF);
    buffer[1] = std::uint8_t(index >> 8);
    buffer[2] = reachedEnd ? 1 : 0;
    if (reachedEnd)
        return REPLICA_ARRIVED_SIZE;
    putReplicaFloat(buffer + AT_FLY_TIME, flyTime);
    putPoint(buffer + AT_FAKE_POS, fakePos);
    putPoint(buffer + AT_START_POINT, startPoint);
    putPoint(buffer + AT_INI_DIRECTION, iniDirection);
    putPoint(buffer + AT_DEMAND_DIRECTION, demandDirection);
    putReplicaFloat(buffer + AT_DISTANCE, distanceToDest);
    putReplicaFloat(buffer + AT_TOTAL_TIME, totalFlyTime);
    return REPLICA_FLYING_SIZE;
}

// The size is tested before buffer[2] is read. A 40-byte record is dropped if its flag says
// flying, but accepted if it says arrived, since that needs 3 bytes.
void eSpringPhysics2::readReplica(const std::uint8_t* buffer, int size) {
    // A peer's bytes: a record too short for what its flag announces changes nothing.
    if (size < REPLICA_ARRIVED_SIZE || (buffer[2] == 0 && size < REPLICA_FLYING_SIZE)) {
        eLogf("eSpringPhysics2: replica of %d bytes dropped\n", size);
        return;
    }
    reachedEnd = buffer[2] != 0;
    std::uint16_t index = getU16(buffer);
    // An index past the list gives a null master, and computeMotion then moves the hero as a jump.
    master = index == NO_MASTER ? nullptr : trunkOf(actorAt(index));
    if (reachedEnd)
        return;
    flyTime = getReplicaFloat(buffer + AT_FLY_TIME);
    fakePos = getPoint(buffer + AT_FAKE_POS);
    startPoint = getPoint(buffer + AT_START_POINT);
    iniDirection = getPoint(buffer + AT_INI_DIRECTION);
    demandDirection = getPoint(buffer + AT_DEMAND_DIRECTION);
    distanceToDest = getReplicaFloat(buffer + AT_DISTANCE);
    totalFlyTime = getReplicaFloat(buffer + AT_TOTAL_TIME);
}

// Applies the same size test as readReplica, but reads the buffer alone and leaves the gadget's
// fields untouched. It names the actor even if that actor has no eSpringTrunk2.
void eSpringPhysics2::dumpReplica(std::ostream& stream, const std::uint8_t* buffer, int size) {
    if (size < REPLICA_ARRIVED_SIZE || (buffer[2] == 0 && size < REPLICA_FLYING_SIZE)) {
        stream << "springP: malformed replica (" << size << " bytes)\n";
        return;
    }
    std::uint16_t index = getU16(buffer);
    Actor* actor = index == NO_MASTER ? nullptr : actorAt(index);
    stream << "springP.master           = " << (actor ? actor->getFullName().c_str() : "<null>") << "\n";
    stream << "springP.reachedEnd       = " << (buffer[2] ? "T" : "F") << "\n";
    if (buffer[2])
        return;
    dumpReplicaLine(stream, "springP.flyTime          = ", getReplicaFloat(buffer + AT_FLY_TIME));
    dumpReplicaLine(stream, "springP.fakePos          = ", getPoint(buffer + AT_FAKE_POS));
    dumpReplicaLine(stream, "springP.startPoint       = ", getPoint(buffer + AT_START_POINT));
    dumpReplicaLine(stream, "springP.iniDirection     = ", getPoint(buffer + AT_INI_DIRECTION));
    dumpReplicaLine(stream, "springP.demandDirection  = ", getPoint(buffer + AT_DEMAND_DIRECTION));
    dumpReplicaLine(stream, "springP.distanceToDest   = ", getReplicaFloat(buffer + AT_DISTANCE));
    dumpReplicaLine(stream, "springP.totalFlyTime     = ", getReplicaFloat(buffer + AT_TOTAL_TIME));
}
